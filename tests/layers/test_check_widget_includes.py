#!/usr/bin/python3
"""The widget include check itself: each planted object must be rejected for its reason.

usage: test_check_widget_includes.py <check command...> -- <planted objects...>
"""
import os
import subprocess
import sys
import unittest

split = sys.argv.index("--")
CHECK, OBJECTS = sys.argv[1:split], sys.argv[split + 1:]


def planted(name):
    return next(o for o in OBJECTS if os.path.basename(o).startswith(name + "."))


CASES = [
    # name, object, what the check must say
    ("widget header spelled with its folder", lambda: planted("widget_call"),
     ["includes /", "/QtWidgets/", "widget_call.cpp:3: names QLabel"]),
    ("header of the tree naming a widget type", lambda: planted("widget_name"),
     ["widget_name.h:4: names QTreeWidget", "widget_name.cpp:3: names QTreeWidget"]),
    ("object the build does not know", lambda: planted("widget_name") + ".missing.o",
     ["no dependency records", "unknown target"]),
]


class WidgetIncludes(unittest.TestCase):
    def test_planted(self):
        for name, obj, says in CASES:
            with self.subTest(name):
                run = subprocess.run(CHECK + [obj()], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                for text in says:
                    self.assertIn(text, run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
