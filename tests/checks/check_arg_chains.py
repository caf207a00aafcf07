#!/usr/bin/python3
"""Finds a QString::arg applied to the result of another arg in product code.

A chained arg substitutes again inside what the first one inserted: a name holding "%1"
becomes part of the pattern. Texts with outside content take one multi-argument arg or
concatenation. Usage: check_arg_chains.py SOURCE_ROOT [FILE...]; exit 1 on a finding.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sourcetree import blank_literals, closing_paren, run  # noqa: E402

PRODUCT_DIRS = ["app", "core", "export", "g722enc", "handsetfs", "handsetsim", "import",
                "mainwindow", "phonebook", "platform", "quaver", "tools"]


ARG = re.compile(r"\.\s*arg\s*\(")


def findings(text):
    code = blank_literals(text)
    for m in ARG.finditer(code):
        end = closing_paren(code, m.end() - 1)
        if end < 0:
            continue
        if ARG.match(code, end + 1 + (len(code[end + 1:]) - len(code[end + 1:].lstrip()))):
            yield code.count("\n", 0, m.start()) + 1


def main(argv):
    return run(argv, __doc__, PRODUCT_DIRS, lambda text: ((line, None) for line in findings(text)),
               lambda _: ".arg(...) applied to an .arg(...)")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
