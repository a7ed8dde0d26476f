# Builds an .xlsx from parts, as a program other than Zorlin would: zip_parts.py OUT NAME TEXT ...
import sys, zipfile

with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    args = sys.argv[2:]
    for i in range(0, len(args), 2):
        z.writestr(args[i], args[i + 1])
