"""Reads a workbook as a spreadsheet program's reader would: every part through zipfile and an
XML parser; prints the entry names, their compression, the cell texts and styles as JSON."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def unescape(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    parts = {info.filename: ET.fromstring(z.read(info.filename)) for info in z.infolist()}
    stored = all(info.compress_type == zipfile.ZIP_STORED for info in z.infolist())
    names = [info.filename for info in z.infolist()]
sheet = parts["xl/worksheets/sheet1.xml"]
rows = []
for row in sheet.find("m:sheetData", NS).findall("m:row", NS):
    cells = []
    for c in row.findall("m:c", NS):
        cells.append({"r": c.get("r"), "s": c.get("s"), "t": c.get("t"),
                      "text": unescape(c.find("m:is/m:t", NS).text or "")})
    rows.append(cells)
quoted = parts["xl/styles.xml"].findall("m:cellXfs/m:xf", NS)[2].get("quotePrefix")
print(json.dumps({"names": names, "stored": stored, "rows": rows, "quotePrefix": quoted}))
