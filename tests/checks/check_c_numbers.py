#!/usr/bin/python3
"""Finds a number formatted or read through the C library outside a CNumericScope.

Qt hands the desktop's LC_NUMERIC to the C library, so printf("%g") writes "10,4" and strtod
stops at "10.4"'s point on a German desktop. What goes into files or comes from them holds a
CNumericScope (platform/cnumeric.h) declared before the call in a block of the same function
that is still open there; text for a terminal (printf, fprintf to stdout or stderr) is shown
to the user in the desktop's own form.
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
READERS = r"strto(?:d|f|ld)|atof|sto(?:d|f|ld)"
# Library calls that print numbers with printf: libxlsxwriter writes the sheet at close.
LIBRARY = r"workbook_close"
# std::to_string prints a floating value with "%f"; whole numbers come out the same anywhere.
TO_STRING = r"to_string"
# A call of the C library's function, unqualified or through std:: or ::; another class's
# member of that name (QString::asprintf, o.strtod) formats itself.
CALL = re.compile(r"(?<![\w.>:])(?:std::|::)?(%s|%s|%s|%s|%s)\s*\(" % (
    FORMATTERS, SCANNERS, READERS, LIBRARY, TO_STRING))
FLOAT_CONVERSION = re.compile(r"%[-+ #0'*]*[0-9*]*(?:\.[0-9*]*)?(?:L|l)?[eEfFgGaA]")
TERMINAL = re.compile(r"\s*(?:std::)?(?:stderr|stdout)\s*,")

FLOAT_TYPE = r"(?:long\s+)?double|float|qreal"
FLOAT_LITERAL = re.compile(r"(?<![\w.])(?:\d+\.\d*|\.\d+|\d+(?:\.\d*)?[eE][-+]?\d+)[fFlL]?(?!\w)"
                           r"|(?<![\w.])\d+[fF](?!\w)")
FLOAT_CAST = re.compile(r"\b(?:static_cast\s*<\s*(?:const\s+)?(?:%s)\s*>|(?:%s)\s*[({])"
                        % (FLOAT_TYPE, FLOAT_TYPE))
# A name declared with a floating type in the file: a variable, member, parameter or function.
FLOAT_DECL = re.compile(r"\b(?:%s)\s*[&*]?\s+(\w+)\b" % FLOAT_TYPE)
SCOPE_DECL = re.compile(r"\bCNumericScope\s+\w+\s*[;({=]")
CONTROL = {"if", "for", "while", "switch", "catch"}
QUALIFIERS = {"const", "noexcept", "override", "final", "mutable", "volatile"}


def floating(expr, names):
    """Whether an argument is of a floating type, as far as the file tells."""
    if FLOAT_LITERAL.search(expr) or FLOAT_CAST.search(expr):
        return True
    return any(word in names for word in re.findall(r"[A-Za-z_]\w*", expr))


def opens_function(code, brace):
    """Whether the block opened at `brace` is a function's body (a lambda's is a block of
    the function around it)."""
    before = code[:brace].rstrip()
    words = re.search(r"(\w+)$", before)
    while words and words.group(1) in QUALIFIERS:
        before = before[:words.start()].rstrip()
        words = re.search(r"(\w+)$", before)
    arrow = re.search(r"\)\s*->\s*[\w:<>,\s*&]+$", before)
    if arrow:
        before = before[:arrow.start() + 1]
    if not before.endswith(")"):
        return False
    depth = 0
    for k in range(len(before) - 1, -1, -1):
        if before[k] == ")":
            depth += 1
        elif before[k] == "(":
            depth -= 1
            if depth == 0:
                head = before[:k].rstrip()
                if head.endswith("]"):
                    return False
                word = re.search(r"(\w+)$", head)
                return not (word and word.group(1) in CONTROL)
    return False


def scope_covers(code, at):
    """Whether a CNumericScope declared before `at` in the same function is still alive
    there: its block has not ended, and the block is the function's body or inside it."""
    blocks = []  # [is a function body, holds a scope]
    scopes = {m.start() for m in SCOPE_DECL.finditer(code, 0, at)}
    for k in range(at):
        c = code[k]
        if c == "{":
            blocks.append([opens_function(code, k), False])
        elif c == "}":
            if blocks:
                blocks.pop()
        elif k in scopes and blocks:
            blocks[-1][1] = True
    for is_function, holds_scope in reversed(blocks):
        if holds_scope:
            return True
        if is_function:
            return False
    return False


def findings(text):
    code = blank_literals(text)
    names = set(FLOAT_DECL.findall(code))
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
        if name == TO_STRING and not floating(code[m.end():end if end >= 0 else len(code)],
                                              names):
            continue
        if scope_covers(code, m.start()):
            continue
        yield code.count("\n", 0, m.start()) + 1, name


def main(argv):
    return run(argv, __doc__, PRODUCT_DIRS, findings, lambda name: f"{name} without a CNumericScope")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
