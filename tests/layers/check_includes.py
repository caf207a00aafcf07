"""Fails when an object includes a Qt widget header or a header of our window libraries, or
a file of the tree it includes names a widget type (a class of a widget module, by its
header's name: QLabel, QTreeWidget).

What an object includes comes from the build's dependency records (ninja -t deps), so the
check sees every header the compiler read, however it was spelled or reached ("../", beside
the including file, through another header).

usage: check_includes.py --ninja NINJA|NONE --build-dir DIR --source-dir DIR
                         --widget-dir DIR [--widget-dir DIR ...]
                         [--window-dir DIR ...] OBJECT...
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "checks"))
from check_arg_chains import blank_literals  # noqa: E402

CLASS_HEADER = re.compile(r"Q[A-Z]\w*$")
NAME = re.compile(r"\bQ[A-Z]\w*")


def widget_types(widget_dirs):
    """A widget module has one header per class, named after it."""
    return {name for d in widget_dirs for name in os.listdir(d) if CLASS_HEADER.match(name)}


def dependencies(ninja, build_dir, objects):
    """{object: [absolute paths it was compiled from]}; an object without a record maps to [].
    Raises RuntimeError when ninja knows an object not at all."""
    targets = [os.path.relpath(os.path.abspath(o), build_dir) for o in objects]
    run = subprocess.run([ninja, "-C", build_dir, "-t", "deps", *targets], capture_output=True,
                         text=True)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip())
    out = run.stdout
    deps = {t: [] for t in targets}
    current = None
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = line.split(":")[0]
            deps.setdefault(current, [])
        elif current is not None:
            deps[current].append(os.path.normpath(os.path.join(build_dir, line.strip())))
    return deps


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def named_widgets(path, types):
    """(line, name) of each widget type the file names outside comments and strings."""
    with open(path, encoding="utf-8", errors="replace") as f:
        code = blank_literals(f.read())
    for number, line in enumerate(code.splitlines(), 1):
        for name in NAME.findall(line):
            if name in types:
                yield number, name


def findings(deps, widget_dirs, own_dirs, window_dirs=()):
    """Lines that say what is wrong; a file included by many objects is named once."""
    types = widget_types(widget_dirs)
    widget_dirs = [os.path.realpath(d) for d in widget_dirs]
    own_dirs = [os.path.realpath(d) for d in own_dirs]
    window_dirs = [os.path.realpath(d) for d in window_dirs]
    seen = set()
    for obj, files in sorted(deps.items()):
        if not files:
            yield f"{obj}: no dependency record (not built?)"
        for path in files:
            real = os.path.realpath(path)
            if any(inside(real, d) for d in widget_dirs):
                yield f"{obj}: includes {path}"
            elif any(inside(real, d) for d in window_dirs):
                yield f"{obj}: includes the window header {path}"
            elif real not in seen and any(inside(real, d) for d in own_dirs):
                seen.add(real)
                for number, name in named_widgets(real, types):
                    yield f"{path}:{number}: names {name} (included by {obj})"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ninja", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--widget-dir", action="append", required=True)
    parser.add_argument("--window-dir", action="append", default=[])
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args(argv[1:])
    if args.ninja == "NONE":
        print("no dependency records: the build was not made by Ninja")
        return 1
    try:
        deps = dependencies(args.ninja, args.build_dir, args.objects)
    except RuntimeError as e:
        print(f"no dependency records: {e}")
        return 1
    bad = list(findings(deps, args.widget_dir, [args.source_dir, args.build_dir],
                        args.window_dir))
    for line in bad:
        print(line)
    print(f"{len(bad)} widget or window reference(s) in what {len(deps)} objects include")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
