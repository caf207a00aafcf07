#!/usr/bin/python3
"""Reads an exported file with a reader Korvo did not write and prints what it found as
JSON, for the export tests to compare.

  readback.py csv FILE quoted|plain SEPARATOR   rows of fields
  readback.py html FILE                          title, table title and rows (class, cells)
  readback.py xlsx FILE                          cells with their types, column definitions
  readback.py docx FILE                          orientation, table size and cell texts
"""
import csv
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser


def read_csv(path, kind, sep):
    with open(path, newline="", encoding="cp1252") as f:
        if kind == "quoted":
            reader = csv.reader(f, delimiter=sep, strict=True)
        else:
            reader = csv.reader(f, delimiter=sep, quoting=csv.QUOTE_NONE, strict=True)
        return [row for row in reader]


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.heading = ""
        self.rows = []
        self._where = None
        self._cell = None

    def handle_starttag(self, tag, attrs):
        if tag in ("title", "h1"):
            self._where = tag
        elif tag == "tr":
            self.rows.append({"class": dict(attrs).get("class", ""), "cells": []})
        elif tag == "td":
            self._cell = ""

    def handle_endtag(self, tag):
        if tag in ("title", "h1"):
            self._where = None
        elif tag == "td":
            self.rows[-1]["cells"].append(self._cell)
            self._cell = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        elif self._where == "title":
            self.title += data
        elif self._where == "h1":
            self.heading += data


def read_html(path):
    page = Page()
    with open(path, encoding="cp1252") as f:
        page.feed(f.read())
    page.close()
    return {"title": page.title, "heading": page.heading, "rows": page.rows}


def strict_numbers(path):
    """Fails on a number in an attribute of the package's XML that a strict reader refuses,
    such as a width "10,42578125" written under a desktop with a decimal comma."""
    bad = []
    with zipfile.ZipFile(path) as package:
        for name in package.namelist():
            if not name.endswith((".xml", ".rels")):
                continue
            for element in ElementTree.fromstring(package.read(name)).iter():
                for key, value in element.attrib.items():
                    if re.fullmatch(r"[+-]?[0-9]*,[0-9]+(?:[eE][+-]?[0-9]+)?", value):
                        bad.append("%s %s=%s" % (name, key, value))
    if bad:
        raise SystemExit("not a number: " + "; ".join(bad))


def read_xlsx(path):
    import openpyxl

    strict_numbers(path)
    book = openpyxl.load_workbook(path)
    sheet = book.active
    cells = []
    types = []
    for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row):
        cells.append([c.value for c in row])
        types.append([type(c.value).__name__ for c in row])
    columns = []
    for dim in sheet.column_dimensions.values():
        columns.append({"min": dim.min, "max": dim.max, "width": dim.width,
                        "format": dim.number_format})
    columns.sort(key=lambda d: d["min"])
    return {"cells": cells, "types": types, "columns": columns}


def read_docx(path):
    import docx
    from docx.enum.section import WD_ORIENT

    strict_numbers(path)
    document = docx.Document(path)
    section = document.sections[0]
    tables = []
    for table in document.tables:
        tables.append({
            "rows": len(table.rows),
            "columns": len(table.columns),
            "cells": [[cell.text for cell in row.cells] for row in table.rows],
        })
    return {
        "landscape": section.orientation == WD_ORIENT.LANDSCAPE
        and section.page_width > section.page_height,
        "tables": tables,
    }


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "csv":
        result = read_csv(path, sys.argv[3], sys.argv[4])
    elif kind == "html":
        result = read_html(path)
    elif kind == "xlsx":
        result = read_xlsx(path)
    elif kind == "docx":
        result = read_docx(path)
    else:
        raise SystemExit("unknown kind " + kind)
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
