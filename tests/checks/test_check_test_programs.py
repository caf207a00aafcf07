#!/usr/bin/python3
"""The program check as ctest runs it (its command from ctest), over a ctest folder of
planted tests: each runs a program of ours, one declares it.

A test that runs Korvo without the link guard, and a test that runs handsetsim or Korvo or
a test program that links the simulator without the label `simulator`, are found too.

usage: test_check_test_programs.py CTEST BUILD_DIR SOURCE_DIR RUNS_SIM UPLOADS_SOUND HANDSETSIM
           LINKS_SIM
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asctest  # noqa: E402

CTEST, BUILD, SOURCE, RUNS_SIM, UPLOADS_SOUND, HANDSETSIM, LINKS_SIM = sys.argv[1:8]
KORVO = os.path.join(os.path.dirname(HANDSETSIM), "Korvo")
GUARD = "KORVO_LINK_GUARD=abort"
PLANTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "planted")

CASES = [
    # test, command, declared programs, what the check must say, more properties
    ("planted_sim", [RUNS_SIM], [], "planted_sim runs handsetsim (tests/checks/planted/"
     "runs_sim.cpp:12 names it) but does not declare it", {}),
    ("planted_upload", [UPLOADS_SOUND], [], "planted_upload runs g722enc (tests/checks/"
     "planted/uploads_sound.cpp:3 names a sound file our code converts with it)", {}),
    ("planted_script", ["/usr/bin/python3", os.path.join(PLANTED, "runs_obexcli.py")], [],
     "planted_script runs obexcli (tests/checks/planted/runs_obexcli.py:6 names it)", {}),
    ("planted_argument", ["/usr/bin/python3", "-c", "pass", HANDSETSIM], [],
     f"planted_argument runs handsetsim (its command passes {HANDSETSIM})", {}),
    ("declared_sim", [RUNS_SIM], [HANDSETSIM], None, {"LABELS": "simulator"}),
    ("korvo_without_guard", ["/usr/bin/python3", "-c", "pass"], [KORVO],
     "korvo_without_guard runs Korvo without KORVO_LINK_GUARD=abort", {"LABELS": "simulator"}),
    ("korvo_with_guard", ["/usr/bin/python3", "-c", "pass"], [KORVO], None,
     {"ENVIRONMENT": f"LANG=C.UTF-8;{GUARD}", "LABELS": "app;simulator"}),
    ("sim_process_without_label", ["/usr/bin/python3", "-c", "pass"], [HANDSETSIM],
     "sim_process_without_label runs handsetsim but has no label simulator", {"LABELS": "x"}),
    ("korvo_without_label", ["/usr/bin/python3", "-c", "pass"], [KORVO],
     "korvo_without_label runs Korvo but has no label simulator", {"ENVIRONMENT": GUARD}),
    ("sim_without_label", [LINKS_SIM], [],
     "sim_without_label links korvo_handsetsim but has no label simulator",
     {"LABELS": "handsetsim"}),
    ("sim_with_label", [LINKS_SIM], [], None, {"LABELS": "handsetsim;simulator"}),
]


def quoted(args):
    return " ".join('"' + a.replace("\\", "\\\\").replace('"', '\\"') + '"' for a in args)


class TestPrograms(unittest.TestCase):
    def test_planted(self):
        cmd, cwd = asctest.command(CTEST, BUILD, "check_test_programs")
        at = cmd.index("--tests-dir") + 1
        with tempfile.TemporaryDirectory() as tests_dir:
            with open(os.path.join(tests_dir, "CTestTestfile.cmake"), "w") as f:
                for name, command, declared, _, more in CASES:
                    f.write(f"add_test({name} {quoted(command)})\n")
                    props = dict(more)
                    if declared:
                        props["REQUIRED_FILES"] = ";".join(declared)
                    for key, value in props.items():
                        f.write(f"set_tests_properties({name} PROPERTIES {key} "
                                f"{quoted([value])})\n")
            run = subprocess.run(cmd[:at] + [tests_dir] + cmd[at + 1:], cwd=cwd,
                                 capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        for name, _, _, says, _ in CASES:
            with self.subTest(name):
                if says:
                    self.assertIn(says, run.stdout)
                else:
                    self.assertNotIn(name, run.stdout)

    def test_declared_but_not_built_with_it(self):
        """A test program that does not depend on what its test declares."""
        cmd, cwd = asctest.command(CTEST, BUILD, "check_test_programs")
        at = cmd.index("--tests-dir") + 1
        with tempfile.TemporaryDirectory() as tests_dir:
            with open(os.path.join(tests_dir, "CTestTestfile.cmake"), "w") as f:
                f.write(f"add_test(loose {quoted([UPLOADS_SOUND])})\n")
                f.write(f"set_tests_properties(loose PROPERTIES REQUIRED_FILES "
                        f"{quoted([os.path.join(os.path.dirname(HANDSETSIM), 'g722enc')])})\n")
            run = subprocess.run(cmd[:at] + [tests_dir] + cmd[at + 1:], cwd=cwd,
                                 capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("loose declares g722enc, but `ninja checks_planted_upload` does not "
                      "build it", run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
