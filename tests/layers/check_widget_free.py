"""Fails when a static library refers to a symbol that Qt Widgets defines.

usage: check_widget_free.py <libQt6Widgets.so> <archive.a>...
"""
import subprocess
import sys


def symbols(args):
    """The symbol names nm lists, without a version suffix ("@@Qt_6"): a shared library's
    names carry one, an archive's undefined names do not."""
    out = subprocess.run(["nm", *args], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if parts and not line.endswith(":"):
            names.add(parts[-1].split("@")[0])
    return names


def widget_uses(widgets, archive):
    """The demangled Qt Widgets symbols the archive refers to."""
    used = symbols(["--undefined-only", archive]) & symbols(["-D", "--defined-only", widgets])
    demangled = subprocess.run(["c++filt"], input="\n".join(sorted(used)), check=True,
                               capture_output=True, text=True).stdout
    return [name for name in demangled.splitlines() if name]


def main(argv):
    widgets, archives = argv[1], argv[2:]
    if not archives:
        print("no archives given")
        return 1
    bad = False
    for archive in archives:
        used = widget_uses(widgets, archive)
        if used:
            bad = True
            print(f"{archive} uses Qt Widgets:\n  " + "\n  ".join(used))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
