#!/usr/bin/python3
"""The widget symbol check itself: it rejects an archive whose object calls a widget.

usage: test_check_widget_free.py <libQt6Widgets.so> <planted archive>
"""
import os
import subprocess
import sys
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_widget_free.py")
WIDGETS, PLANTED = sys.argv[1:3]


class WidgetFree(unittest.TestCase):
    def test_planted_widget_call_is_rejected(self):
        run = subprocess.run([sys.executable, CHECK, WIDGETS, PLANTED], capture_output=True,
                             text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("QLabel::setText(QString const&)", run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
