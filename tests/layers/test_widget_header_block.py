#!/usr/bin/python3
"""The build keeps the widget headers and our window headers from the widget-free libraries:
a source compiled with one of their compile commands stops at such an include, whichever way
a folder of the tree spells it.

usage: test_widget_header_block.py <compile_commands.json> <library>...
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

COMMANDS, LIBRARIES = sys.argv[1], sys.argv[2:]

WIDGET = "a widget-free library includes no widget header"
WINDOW = "a procedure library includes no window header"
SPELLINGS = [("<QLabel>", WIDGET), ("<QtWidgets/QLabel>", WIDGET),
             ("<QtWidgets/qlabel.h>", WIDGET), ("<qtreewidget.h>", WIDGET),
             ('"frmpb.h"', WINDOW), ('"mdlav.h"', WINDOW), ('"pages/pagevcf.h"', WINDOW),
             ('"mainwindow/pages/pagevcf.h"', WINDOW), ('"frmimportpb.h"', WINDOW),
             ('"import/window/frmimportpb.h"', WINDOW), ("<frmexport.h>", WINDOW),
             ('"window/frmexport.h"', WINDOW)]


def compile_command(library):
    """One of the library's compile commands, with its source, output and dependency file
    options taken out."""
    with open(COMMANDS, encoding="utf-8") as f:
        entries = json.load(f)
    marker = f"/CMakeFiles/{library}.dir/"
    for entry in entries:
        args = shlex.split(entry["command"])
        out = args[args.index("-o") + 1] if "-o" in args else ""
        if marker in "/" + out:
            kept, skip = [], False
            for a in args:
                if skip:
                    skip = False
                elif a in ("-o", "-c", "-MT", "-MF", "-MQ"):
                    skip = True
                elif a not in ("-MD", "-MMD"):
                    kept.append(a)
            return entry["directory"], kept
    raise LookupError(f"no compile command for {library}")


class WidgetHeaderBlock(unittest.TestCase):
    def test_include_stops_the_compile(self):
        self.assertTrue(LIBRARIES)
        with tempfile.TemporaryDirectory() as tmp:
            for library in LIBRARIES:
                directory, command = compile_command(library)
                for spelling, says in SPELLINGS:
                    with self.subTest(library=library, include=spelling):
                        source = os.path.join(tmp, "planted.cpp")
                        with open(source, "w", encoding="utf-8") as f:
                            f.write(f"#include {spelling}\n")
                        run = subprocess.run(command + ["-fsyntax-only", source], cwd=directory,
                                             capture_output=True, text=True)
                        self.assertNotEqual(run.returncode, 0, run.stderr)
                        self.assertIn(says, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
