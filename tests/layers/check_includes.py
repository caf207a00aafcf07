"""Fails when an object of a procedure archive was compiled from a Qt widget header or from a
header of our window folders.

What an object was compiled from is what the compiler reported (Ninja's dependency records,
`ninja -t deps`), so an include the link and symbol checks cannot see counts too: a widget
header read only for its inline functions, or a window header reached through a procedure
library's include folder (core/ holds core/window). Qt widget headers are those under a Qt
widget module's folder (QtWidgets/, QtOpenGLWidgets/...); ours those under a folder named
`window` in the source tree or under a window library's include folder (--window-dir).

usage: check_includes.py --ninja NINJA --build-dir DIR --source-dir DIR
           [--window-dir DIR ...] ARCHIVE...
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "checks"))
from ninjadeps import dependencies, inputs, inside  # noqa: E402

WIDGET_MODULE = re.compile(r"Qt\w*Widgets$")
WIDGET_RULE = "a procedure library includes no Qt widget header"
WINDOW_RULE = "a procedure library includes no header of a window folder of ours"
SHOWN = 3


class Rules:
    def __init__(self, source_dir, window_dirs):
        self.source_dir = os.path.realpath(source_dir)
        self.window_dirs = [os.path.realpath(d) for d in window_dirs]

    def broken(self, path):
        """The rule a header breaks, or None."""
        real = os.path.realpath(path)
        if any(WIDGET_MODULE.match(part) for part in real.split(os.sep)):
            return WIDGET_RULE
        if any(inside(real, d) for d in self.window_dirs):
            return WINDOW_RULE
        if inside(real, self.source_dir):
            folders = os.path.relpath(real, self.source_dir).split(os.sep)[:-1]
            if "window" in folders:
                return WINDOW_RULE
        return None

    def shown(self, path):
        real = os.path.realpath(path)
        return os.path.relpath(real, self.source_dir) if inside(real, self.source_dir) else real


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ninja", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--window-dir", action="append", default=[])
    parser.add_argument("archives", nargs="*")
    args = parser.parse_args(argv[1:])
    if not args.archives:
        print("no archives given")
        return 1
    if args.ninja == "NONE":
        print("the check reads Ninja's dependency records: configure the build with -G Ninja")
        return 1
    rules = Rules(args.source_dir, args.window_dir)
    build_dir = os.path.abspath(args.build_dir)
    bad = 0
    try:
        built_from = inputs(args.ninja, build_dir, args.archives)
    except RuntimeError as error:
        print(f"ninja does not build every archive given: {error}")
        return 1
    objects = {}
    for archive in args.archives:
        objects[archive] = sorted(o for o in built_from.get(os.path.abspath(archive), ())
                                  if o.endswith(".o"))
        if not objects[archive]:
            print(f"{archive}: ninja builds it from no object")
            bad += 1
    # One ninja run for all: each reads the whole build manifest.
    every = [o for objs in objects.values() for o in objs]
    records = dependencies(args.ninja, build_dir, every) if every else {}
    for archive, objs in objects.items():
        for obj in objs:
            headers = records[os.path.relpath(obj, build_dir)]
            where = f"{os.path.basename(archive)}: {os.path.relpath(obj, build_dir)}"
            if not headers:
                print(f"{where}: no dependency record (build it first)")
                bad += 1
                continue
            found = {}
            for header in headers:
                rule = rules.broken(header)
                if rule:
                    found.setdefault(rule, []).append(rules.shown(header))
            for rule, names in found.items():
                # The compiler lists headers in the order it opened them: the first is the
                # one the source (or a header of ours) included.
                more = f" (and {len(names) - SHOWN} more)" if len(names) > SHOWN else ""
                print(f"{where} (from {rules.shown(headers[0])}) depends on "
                      f"{', '.join(names[:SHOWN])}{more}: {rule}")
                bad += 1
    print(f"{bad} finding(s) in {len(args.archives)} procedure archives")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
