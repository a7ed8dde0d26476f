# Prints what a user of the first sheet meets: its title, the frozen pane, whether it is protected,
# whether column C is hidden, then every cell as VALUE:LOCKED.
import sys, openpyxl

ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.title, ws.freeze_panes, ws.protection.sheet, ws.column_dimensions['C'].hidden)
for row in ws.iter_rows():
    print('|'.join('%s:%d' % (c.value if c.value is not None else '', c.protection.locked) for c in row))
