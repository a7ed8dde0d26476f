# Sets the 备注 cell of the rows named, as a colleague would in a spreadsheet program:
# edit_xlsx.py SHEET TABLE FIELD REMARK ... (an empty FIELD names the table's own row).
import sys, openpyxl

path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
head = [c.value for c in ws[1]]
t, f, r = head.index('表名') + 1, head.index('字段名') + 1, head.index('备注') + 1
edits = sys.argv[2:]
for i in range(0, len(edits), 3):
    for row in range(2, ws.max_row + 1):
        if (ws.cell(row, t).value or '') == edits[i] and (ws.cell(row, f).value or '') == edits[i + 1]:
            ws.cell(row, r).value = edits[i + 2]
wb.save(path)
