#!/usr/bin/python3
# Reads an xlsx file with openpyxl (a reader independent of the one that wrote
# it) and prints its first sheet as JSON: every cell with its type and number
# format, the column widths, the frozen pane and the autofilter. Texts are
# decoded as the file format defines and spreadsheet programs read them:
# openpyxl leaves the "_xHHHH_" escapes (a carriage return, "_" itself) as they
# are in the file.
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.escape import unescape


def cell(c):
    if c.value is None:
        return None
    value = c.value
    if c.data_type == "d":
        value = value.isoformat(sep=" ")
    elif c.data_type == "s":
        value = unescape(value)
    return {"type": c.data_type, "value": value, "format": c.number_format}


book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
columns = sheet.max_column
print(json.dumps({
    "sheets": book.sheetnames,
    "rows": [[cell(c) for c in row] for row in sheet.iter_rows(max_col=columns)],
    "widths": [sheet.column_dimensions[get_column_letter(i)].width for i in range(1, columns + 1)],
    "freeze": sheet.freeze_panes,
    "filter": sheet.auto_filter.ref,
}))
