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
from check_arg_chains import blank_literals, closing_paren  # noqa: E402

# The Qt programs; quaver and g722enc never leave the C locale.
PRODUCT_DIRS = ["app", "core", "export", "handsetfs", "handsetsim", "import", "mainwindow",
                "platform", "tools"]
SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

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


def files_under(root):
    for d in PRODUCT_DIRS:
        for base, _, names in os.walk(os.path.join(root, d)):
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    yield os.path.join(base, name)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    paths = argv[2:] or list(files_under(root))
    bad = 0
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line, name in findings(f.read()):
                print(f"{os.path.relpath(path, root)}:{line}: {name} without a CNumericScope")
                bad += 1
    print(f"{bad} C-library number call(s) outside a CNumericScope in {len(paths)} files")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
