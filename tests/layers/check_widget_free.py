"""Fails when a static library refers to a symbol that Qt Widgets defines.

usage: check_widget_free.py <libQt6Widgets.so> <archive.a>...
"""
import subprocess
import sys


def symbols(args):
    out = subprocess.run(["nm", *args], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if parts and not line.endswith(":"):
            names.add(parts[-1])
    return names


def main():
    widgets, archives = sys.argv[1], sys.argv[2:]
    defined = symbols(["-D", "--defined-only", widgets])
    bad = False
    for archive in archives:
        used = symbols(["--undefined-only", archive]) & defined
        if used:
            bad = True
            demangled = subprocess.run(["c++filt"], input="\n".join(sorted(used)),
                                       capture_output=True, text=True).stdout
            print(f"{archive} uses Qt Widgets:\n{demangled}")
    if not archives:
        print("no archives given")
        return 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
