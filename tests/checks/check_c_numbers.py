#!/usr/bin/python3
"""Finds a number formatted or read through the C library outside a CNumericScope.

Qt hands the desktop's LC_NUMERIC to the C library, so printf("%g") writes "10,4" and strtod
stops at "10.4"'s point on a German desktop. What goes into files or comes from them holds a
CNumericScope (platform/cnumeric.h) in the same function before the call; text for a terminal
(printf, fprintf to stdout or stderr) is shown to the user in the desktop's own form.
Usage: check_c_numbers.py SOURCE_ROOT [FILE...]; exit 1 on a finding.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sourcetree import blank_literals, closing_paren, run  # noqa: E402

# The Qt programs; quaver and g722enc never leave the C locale.
PRODUCT_DIRS = ["app", "core", "export", "handsetfs", "handsetsim", "import", "mainwindow",
                "phonebook", "platform", "tools"]

FORMATTERS = r"v?(?:s|sn|f|d|as)?printf"
SCANNERS = r"v?(?:s|f)?scanf"
READERS = r"strto(?:d|f|ld)|atof"
# Library calls that print numbers with printf: libxlsxwriter writes the sheet at close.
LIBRARY = r"workbook_close"
CALL = re.compile(r"(?<![\w.>])(?:std::)?(%s|%s|%s|%s)\s*\(" % (FORMATTERS, SCANNERS, READERS,
                                                                 LIBRARY))
FLOAT_CONVERSION = re.compile(r"%[-+ #0'*]*[0-9*]*(?:\.[0-9*]*)?(?:L|l)?[eEfFgGaA]")
TERMINAL = re.compile(r"\s*(?:std::)?(?:stderr|stdout)\s*,")


def findings(text):
    code = blank_literals(text)
    for m in CALL.finditer(code):
        name = m.group(1)
        end = closing_paren(code, m.end() - 1)
        args = text[m.end():end if end >= 0 else len(text)]
        if re.fullmatch(FORMATTERS, name) or re.fullmatch(SCANNERS, name):
            if name == "printf" or name == "vprintf":
                continue
            if name in ("fprintf", "vfprintf") and TERMINAL.match(code[m.end():]):
                continue
            if not FLOAT_CONVERSION.search(args.replace("%%", "")):
                continue
        # The enclosing function starts after the last closing brace at the line start.
        start = code.rfind("\n}", 0, m.start())
        if "CNumericScope" in code[start + 1 if start >= 0 else 0:m.start()]:
            continue
        yield code.count("\n", 0, m.start()) + 1, name


def main(argv):
    return run(argv, __doc__, PRODUCT_DIRS, findings, lambda name: f"{name} without a CNumericScope")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
