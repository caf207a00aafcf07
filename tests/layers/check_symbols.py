"""Fails when a static library refers to a symbol that one of the given libraries defines.

Qt Widgets (a shared library) or our window libraries (archives): a procedure library that
calls into one refers to a symbol it defines, however the call was declared or reached. An
archive's weak definitions (inline functions, template copies) are left out: every object
that uses one carries its own.

usage: check_symbols.py --defined-by LIBRARY [--defined-by LIBRARY ...] ARCHIVE...
"""
import argparse
import subprocess
import sys

WEAK = set("VvWwu")


def undefined(archive):
    """The names the archive's objects refer to without defining them."""
    out = subprocess.run(["nm", "--undefined-only", archive], check=True, capture_output=True,
                         text=True).stdout
    return {line.split()[-1] for line in out.splitlines()
            if line.strip() and not line.endswith(":")}


def defined(library):
    """The names a library defines, without a version suffix ("@@Qt_6"): a shared library's
    names carry one, an archive's undefined names do not."""
    shared = ".so" in library.rsplit("/", 1)[-1]
    args = ["nm", "--defined-only"] + (["-D"] if shared else []) + [library]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        if not shared and parts[-2] in WEAK:
            continue
        names.add(parts[-1].split("@")[0])
    return names


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(sorted(names)), check=True,
                         capture_output=True, text=True).stdout
    return [name for name in out.splitlines() if name]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--defined-by", action="append", required=True)
    parser.add_argument("archives", nargs="*")
    args = parser.parse_args(argv[1:])
    if not args.archives:
        print("no archives given")
        return 1
    forbidden = {}
    for library in args.defined_by:
        for name in defined(library):
            forbidden.setdefault(name, library)
    bad = False
    for archive in args.archives:
        used = undefined(archive) & forbidden.keys()
        for library in sorted({forbidden[name] for name in used}):
            bad = True
            names = demangle(name for name in used if forbidden[name] == library)
            print(f"{archive} uses {library}:\n  " + "\n  ".join(names))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
