#!/usr/bin/python3
"""The symbol checks as ctest runs them: each must name every procedure archive (and the
window check every window archive), and must fail once a planted archive joins its command:
one object calls a widget, one a main-window function that fills combo boxes.

usage: test_check_symbols.py --ctest CTEST --build-dir DIR --procedures ARCHIVE...
                             --windows ARCHIVE... --planted-widget A --planted-window A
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
parser.add_argument("--windows", nargs="+", required=True)
parser.add_argument("--planted-widget", required=True)
parser.add_argument("--planted-window", required=True)
ARGS = parser.parse_args()

CASES = [
    # check, what its command must name, planted archive, what the check must say
    ("layers_widget_free", lambda: ARGS.procedures, lambda: ARGS.planted_widget,
     ["uses ", "QLabel::setText(QString const&)"]),
    ("layers_window_symbols", lambda: ARGS.procedures + ARGS.windows,
     lambda: ARGS.planted_window,
     ["libkorvo_mainwindow.a:", "ShowRingtoneSettings(RingtoneControls const&)"]),
]


class Symbols(unittest.TestCase):
    def test_planted(self):
        for name, named, planted, says in CASES:
            with self.subTest(name):
                cmd, cwd = asctest.command(ARGS.ctest, ARGS.build_dir, name)
                for archive in named():
                    self.assertIn(archive, cmd)
                run = subprocess.run(cmd + [planted()], cwd=cwd, capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn(planted(), run.stdout)
                for text in says:
                    self.assertIn(text, run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
