#!/usr/bin/python3
"""The layer checks as ctest runs them: each must name every procedure library (the symbol
check every window archive too) and must fail once a planted violation joins its command: a
procedure library that links Qt Widgets, one that reaches the main window's library through a
library it links, an archive that calls a widget, and one that calls a function of each window
library (the main window's, core's, handsetfs's and platform's widget backends) declared by
hand.

usage: test_layers.py --ctest CTEST --build-dir DIR --procedures LIB... --windows LIB...
                      --archives ARCHIVE... --planted-widget A --planted-window A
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
parser.add_argument("--archives", nargs="+", required=True)
parser.add_argument("--planted-widget", required=True)
parser.add_argument("--planted-window", required=True)
ARGS = parser.parse_args()


def run_check(name, extra):
    cmd, cwd = asctest.command(ARGS.ctest, ARGS.build_dir, name)
    run = subprocess.run(cmd + extra, cwd=cwd, capture_output=True, text=True)
    return cmd, run


class Layers(unittest.TestCase):
    def test_commands_name_every_library(self):
        cmd, run = run_check("layers_links", [])
        line = " ".join(cmd) + " "
        for lib in ARGS.procedures:
            self.assertIn(f"--procedure {lib} ", line)
        for lib in ARGS.windows:
            self.assertIn(f"--window {lib} ", line)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        cmd, run = run_check("layers_symbols", [])
        for archive in ARGS.archives:
            self.assertIn(archive, cmd)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_planted_links(self):
        cases = [
            # planted procedure, what the check must say
            ("layers_planted", "layers_planted links the widget module Qt6::Widgets: "
                               "layers_planted -> Qt6::Widgets"),
            ("layers_planted_procedure",
             "layers_planted_procedure links the window library korvo_mainwindow: "
             "layers_planted_procedure -> layers_planted_reach -> korvo_mainwindow"),
            ("korvo_nosuchlibrary", "korvo_nosuchlibrary: no such target"),
        ]
        for planted, says in cases:
            with self.subTest(planted):
                _, run = run_check("layers_links", ["--procedure", planted])
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn(says, run.stdout)

    def test_planted_symbols(self):
        cases = [
            # planted archive, what the check must say
            (ARGS.planted_widget, ["QLabel::setText(QString const&)"]),
            (ARGS.planted_window,
             ["libkorvo_mainwindow.a:", "ShowRingtoneSettings(RingtoneControls const&)",
              "libkorvo_corewindow.a:", "LoadStartWindow()",
              "libkorvo_handsetfswindow.a:", "FfsMemWarningText()",
              "libkorvo_platformwindow.a:", "InstallWidgetBackends()"]),
        ]
        for planted, says in cases:
            with self.subTest(os.path.basename(planted)):
                _, run = run_check("layers_symbols", [planted])
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn(f"{planted} uses ", run.stdout)
                for text in says:
                    self.assertIn(text, run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
