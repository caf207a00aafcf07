"""What the checks of the source tree share: the product's files, code without its
comments and literals, and the run over the files that reports each finding."""
import os
import re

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


def files_under(root, dirs):
    for d in dirs:
        for base, _, names in os.walk(os.path.join(root, d)):
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    yield os.path.join(base, name)


def run(argv, doc, dirs, findings, what):
    """`findings(text)` yields (line, name) pairs; `what(name)` says the fault. Exit 1 on any."""
    if len(argv) < 2:
        print(doc)
        return 2
    root = argv[1]
    paths = argv[2:] or list(files_under(root, dirs))
    bad = 0
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line, name in findings(f.read()):
                print(f"{os.path.relpath(path, root)}:{line}: {what(name)}")
                bad += 1
    print(f"{bad} finding(s) in {len(paths)} files")
    return 1 if bad else 0
