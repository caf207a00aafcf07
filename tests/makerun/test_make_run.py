"""`make run` builds what it starts and what Korvo runs, and nothing of the tests.

The build commands `make -n run` would give are asked of ninja: every command they
need, from a clean tree, and every program they link.
"""
import re
import shlex
import subprocess
import sys
import unittest

SOURCE, BUILD, NINJA, GENERATOR = sys.argv[1:5]
del sys.argv[1:5]

# Korvo runs its helpers from its own folder.
HELPERS = {"quaver", "g722enc"}


def build_lines():
    out = subprocess.run(["make", "-n", "-s", "-C", SOURCE, "run", f"BUILD={BUILD}", "JOBS=1"],
                         check=True, capture_output=True, text=True).stdout
    return [shlex.split(line) for line in out.splitlines() if line.startswith("cmake --build")]


def targets_of(words):
    return words[words.index("--target") + 1:] if "--target" in words else None


def started_programs():
    with open(f"{SOURCE}/scripts/run-korvo", encoding="utf-8") as f:
        return set(re.findall(r'\$build/bin/([A-Za-z0-9_]+)', f.read()))


class MakeRun(unittest.TestCase):
    def test_builds_named_programs_only(self):
        lines = build_lines()
        self.assertTrue(lines, "make -n run gives no build command")
        for words in lines:
            targets = targets_of(words)
            self.assertIsNotNone(targets, f"builds the whole tree: {' '.join(words)}")
            self.assertTrue(started_programs() | HELPERS <= set(targets),
                            f"{targets} lacks a program run-korvo or Korvo starts")

    @unittest.skipUnless(GENERATOR == "Ninja", "the build graph is asked of ninja")
    def test_nothing_of_the_tests_is_built(self):
        for words in build_lines():
            targets = targets_of(words) or []
            commands = subprocess.run([NINJA, "-C", BUILD, "-t", "commands", *targets],
                                      check=True, capture_output=True, text=True).stdout
            roots = "|".join(re.escape(r + "/") for r in (SOURCE, BUILD))
            test_part = re.compile(rf"(^|\s|{roots})(tests|bench)/|korvo_fuzz")
            test_work = [c for c in commands.splitlines() if test_part.search(c)]
            self.assertEqual(test_work[:3], [])
            # Objects and precompiled headers are compiled; everything else is linked.
            linked = {o for o in re.findall(r"\s-o\s+(\S+)", commands)
                      if not o.endswith((".o", ".obj", ".gch"))}
            self.assertEqual(linked, {f"bin/{t}" for t in targets})


if __name__ == "__main__":
    unittest.main()
