#!/usr/bin/python3
"""The include check as ctest runs it: its command must name every procedure object, and each
planted object added to it must be rejected for its reason.

usage: test_check_includes.py --ctest CTEST --build-dir DIR --procedures OBJECT...
                              --planted OBJECT...
"""
import argparse
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "checks"))
import asctest  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--ctest", required=True)
parser.add_argument("--build-dir", required=True)
parser.add_argument("--procedures", nargs="+", required=True)
parser.add_argument("--planted", nargs="+", required=True)
ARGS = parser.parse_args()


def planted(name):
    return next(o for o in ARGS.planted if os.path.basename(o).startswith(name + "."))


CASES = [
    # name, object, what the check must say
    ("widget header spelled with its folder", lambda: planted("widget_call"),
     ["includes /", "/QtWidgets/", "widget_call.cpp:3: names QLabel"]),
    ("header of the tree naming a widget type", lambda: planted("widget_name"),
     ["widget_name.h:4: names QTreeWidget", "widget_name.cpp:3: names QTreeWidget"]),
    ("header of the main window's library", lambda: planted("window_include"),
     ["includes the window header /", "/mainwindow/mdlav.h"]),
    ("object the build does not know", lambda: planted("widget_name") + ".missing.o",
     ["no dependency records", "unknown target"]),
]


class Includes(unittest.TestCase):
    def test_planted(self):
        cmd, cwd = asctest.command(ARGS.ctest, ARGS.build_dir, "layers_includes")
        for obj in ARGS.procedures:
            self.assertIn(obj, cmd)
        for name, obj, says in CASES:
            with self.subTest(name):
                run = subprocess.run(cmd + [obj()], cwd=cwd, capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                for text in says:
                    self.assertIn(text, run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
