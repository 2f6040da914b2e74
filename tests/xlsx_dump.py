#!/usr/bin/python3
"""Reads a workbook back with openpyxl and prints it as JSON for the export tests.

Output: {"sheets": [{"title": ..., "max_row": n, "rows": [[cell, ...], ...]}], "warnings": [...]}
Each cell is a tagged text, so a test can see the cell's type at a glance:
  ""            no value (an empty cell)
  "#<number>"   a number cell, as Python writes it (1500, 1234.567)
  "?True"       a boolean cell
  "@<iso>"      a date cell
  anything else a text cell, as it is
Trailing empty cells of a row are dropped; an empty row is [].
"""
import json
import sys
import warnings


def tag(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "?" + str(value)
    if isinstance(value, (int, float)):
        return "#" + repr(value)
    if isinstance(value, str):
        return value
    if hasattr(value, "isoformat"):
        return "@" + value.isoformat()
    return "!" + repr(value)


def main():
    import openpyxl

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        workbook = openpyxl.load_workbook(sys.argv[1])
        sheets = []
        for sheet in workbook.worksheets:
            rows = []
            for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, values_only=True):
                cells = [tag(v) for v in row]
                while cells and cells[-1] == "":
                    cells.pop()
                rows.append(cells)
            # openpyxl reports one row for a sheet with no cells at all.
            if sheet.max_row == 1 and rows == [[]]:
                rows = []
            sheets.append({"title": sheet.title, "max_row": len(rows), "rows": rows})
    json.dump({"sheets": sheets, "warnings": [str(w.message) for w in caught]}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
