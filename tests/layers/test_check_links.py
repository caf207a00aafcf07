#!/usr/bin/python3
"""The link check as ctest runs it: its command must name every procedure and window
library, and must fail once a planted procedure library joins it that reaches the main
window's library through a library it links PRIVATE, which links the window PRIVATE.

usage: test_check_links.py --ctest CTEST --build-dir DIR --procedures LIB... --windows LIB...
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
ARGS = parser.parse_args()


class Links(unittest.TestCase):
    def test_planted(self):
        cmd, cwd = asctest.command(ARGS.ctest, ARGS.build_dir, "layers_window_links")
        for lib in ARGS.procedures:
            self.assertIn(f"--procedure {lib} ", " ".join(cmd) + " ")
        for lib in ARGS.windows:
            self.assertIn(f"--window {lib} ", " ".join(cmd) + " ")
        run = subprocess.run(cmd + ["--procedure", "layers_planted_procedure"], cwd=cwd,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("layers_planted_procedure links the window library korvo_mainwindow: "
                      "layers_planted_procedure -> layers_planted_reach -> korvo_mainwindow",
                      run.stdout)

    def test_unknown_target(self):
        cmd, cwd = asctest.command(ARGS.ctest, ARGS.build_dir, "layers_window_links")
        run = subprocess.run(cmd + ["--procedure", "korvo_nosuchlibrary"], cwd=cwd,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("korvo_nosuchlibrary: no such target", run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
