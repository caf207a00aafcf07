#!/usr/bin/python3
"""The layer checks as ctest runs them: each must name every procedure library (the symbol
check every window archive too) and must fail once a planted violation joins its command: a
procedure library that links Qt Widgets, one that reaches the main window's library through a
library it links, an archive that calls a widget, one that calls a function of each window
library (the main window's, core's, handsetfs's and platform's widget backends) declared by
hand, and, compiled as the phone book's procedures are, one that reads a widget through its
inline functions alone and one that includes a header of core's window folder.

usage: test_layers.py --ctest CTEST --build-dir DIR --procedures LIB... --windows LIB...
                      --archives ARCHIVE... --planted-widget A --planted-window A
                      --planted-widget-header A --planted-window-header A
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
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
parser.add_argument("--planted-widget-header", required=True)
parser.add_argument("--planted-window-header", required=True)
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
        for check, archives in (("layers_symbols", ARGS.archives),
                                # the procedure archives come first
                                ("layers_includes", ARGS.archives[:len(ARGS.procedures)])):
            cmd, run = run_check(check, [])
            for archive in archives:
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

    def test_planted_includes(self):
        widget_rule = "a procedure library includes no Qt widget header"
        window_rule = "a procedure library includes no header of a window folder of ours"
        cases = [
            # planted archive, its source, the header and rule the check must name
            (ARGS.planted_widget_header, "tests/layers/planted/widget_header.cpp",
             "/QtWidgets/QWidget", widget_rule),
            (ARGS.planted_window_header, "tests/layers/planted/window_header.cpp",
             "core/window/controls/listview.h", window_rule),
        ]
        for planted, source, header, rule in cases:
            with self.subTest(os.path.basename(planted)):
                _, run = run_check("layers_includes", [planted])
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                said = [line for line in run.stdout.splitlines()
                        if line.startswith(os.path.basename(planted) + ": ")]
                self.assertEqual(len(said), 1, run.stdout)
                self.assertRegex(said[0], rf"\.cpp\.o \(from {re.escape(source)}\) depends on "
                                          rf"[^ ]*{re.escape(header)}[,:]")
                self.assertTrue(said[0].endswith(": " + rule), said[0])

    def test_archive_ninja_does_not_build(self):
        with tempfile.NamedTemporaryFile(suffix=".a") as archive:
            _, run = run_check("layers_includes", [archive.name])
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("ninja does not build every archive given", run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
