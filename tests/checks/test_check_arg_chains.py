#!/usr/bin/python3
"""The arg-chain check itself: what it must find and what it must let pass, and the check as
ctest runs it over a tree with a planted chain in every folder it must read.

usage: test_check_arg_chains.py CTEST BUILD_DIR SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asctest  # noqa: E402
import check_arg_chains  # noqa: E402

# What is not product code.
LEAVE_OUT = {"tests", "bench"}

CASES = [
    # name, source, lines reported
    ("chain on one line", 'QString s = QStringLiteral("%1 %2").arg(a).arg(b);', [1]),
    ("chain over lines", 'f(QStringLiteral("%1 %2")\n    .arg(a)\n    .arg(b));', [2]),
    ("comment between", 'x = t.arg(a) /* c */ // d\n .arg(b);', [1]),
    ("nested call inside the first arg", "x = t.arg(g(1).size()).arg(b);", [1]),
    ("three in a row", "x = t.arg(a).arg(b).arg(c);", [1, 1]),
    ("multi-argument arg", 'x = QStringLiteral("%1 %2").arg(a, b);', []),
    ("arg inside an argument", "x = t.arg(u.arg(a));", []),
    ("arg then concatenation", "x = t.arg(a) + u.arg(b);", []),
    ("text in a string", 'x = QStringLiteral(".arg(a).arg(b)");', []),
    ("text in a comment", "// t.arg(a).arg(b)\nint i;", []),
    ("quote character before", "if (c != u'\"') x = t.arg(a);\ny = v.arg(b);", []),
    ("raw string", 'x = R"(.arg(a).arg(b))";', []),
]


class ArgChains(unittest.TestCase):
    def test_cases(self):
        for name, source, lines in CASES:
            with self.subTest(name):
                self.assertEqual(list(check_arg_chains.findings(source)), lines)

    def test_planted_chain_fails_the_check(self):
        with tempfile.TemporaryDirectory() as root:
            planted = os.path.join(root, "planted.cpp")
            with open(planted, "w", encoding="utf-8") as f:
                f.write('QString s;\nQString t = s.arg(a).arg(b);\n')
            run = subprocess.run([sys.executable, check_arg_chains.__file__, root, planted],
                                 capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("planted.cpp:2:", run.stdout)

    def test_as_ctest_runs_it(self):
        """A planted chain in every folder the build compiles product code from must be
        reported, and the check must fail."""
        asctest.assert_planted_everywhere(self, "check_arg_chains", LEAVE_OUT,
                                          "QString s;\nQString t = s.arg(a).arg(b);\n", 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
