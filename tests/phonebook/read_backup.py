"""Reads a backup file with Python's csv module and prints its records as JSON.

The file must be Windows-1252 with CR LF line ends and no byte-order mark; anything else
is reported on stderr with exit status 1.
"""
import csv
import json
import sys

with open(sys.argv[1], "rb") as f:
    raw = f.read()
if raw.startswith(b"\xef\xbb\xbf"):
    sys.exit("byte-order mark")
if raw.replace(b"\r\n", b"").count(b"\n") or raw.replace(b"\r\n", b"").count(b"\r"):
    sys.exit("line end other than CR LF")
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    print(json.dumps(list(csv.reader(f)), ensure_ascii=True))
