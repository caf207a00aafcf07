#!/usr/bin/python3
"""Finds a QString::arg applied to the result of another arg in product code.

A chained arg substitutes again inside what the first one inserted: a name holding "%1"
becomes part of the pattern. Texts with outside content take one multi-argument arg or
concatenation. Usage: check_arg_chains.py SOURCE_ROOT [FILE...]; exit 1 on a finding.
"""
import os
import re
import sys

PRODUCT_DIRS = ["app", "core", "export", "g722enc", "handsetfs", "handsetsim", "import",
                "mainwindow", "platform", "quaver", "tools"]
SUFFIXES = (".cpp", ".h", ".hpp", ".cc")


def blank_literals(text):
    """Comments, string and character literals become spaces; line breaks stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_") or text[i - 1] in "u8UL"):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            if (c == "'" and i > 0 and text[i - 1].isdigit() and i + 1 < n
                    and text[i + 1].isalnum()):  # digit separator 1'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def closing_paren(text, open_at):
    depth = 0
    for k in range(open_at, len(text)):
        if text[k] == "(":
            depth += 1
        elif text[k] == ")":
            depth -= 1
            if depth == 0:
                return k
    return -1


ARG = re.compile(r"\.\s*arg\s*\(")


def findings(text):
    code = blank_literals(text)
    for m in ARG.finditer(code):
        end = closing_paren(code, m.end() - 1)
        if end < 0:
            continue
        if ARG.match(code, end + 1 + (len(code[end + 1:]) - len(code[end + 1:].lstrip()))):
            yield code.count("\n", 0, m.start()) + 1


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
            for line in findings(f.read()):
                print(f"{os.path.relpath(path, root)}:{line}: .arg(...) applied to an .arg(...)")
                bad += 1
    print(f"{bad} chained arg call(s) in {len(paths)} files")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
