"""Two `make run` in a row: the second says why it does not start and leaves the first
Korvo, its simulated handset and its COM 99 as they are. `make run` keeps its files, the
exports' documents folder too, below BUILD/run.

Each case runs scripts/run-korvo on a build folder of its own whose bin is the real one,
with a runtime folder (Korvo's lock) and a home of its own.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE, BUILD = sys.argv[1:3]
del sys.argv[1:3]
SCRIPT = os.path.join(SOURCE, "scripts", "run-korvo")


def wait_for(what, condition, seconds=120):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.05)


class RunKorvo(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="run-korvo-")
        self.addCleanup(self.work.cleanup)
        self.runtime = self.folder("runtime", 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.folder("home"),
                        QT_QPA_PLATFORM="offscreen")
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "PORT", "PHONETYPE"):
            self.env.pop(key, None)
        self.started = []

    def folder(self, name, mode=0o755):
        path = os.path.join(self.work.name, name)
        os.makedirs(path, mode=mode, exist_ok=True)
        os.chmod(path, mode)
        return path

    def build(self, name):
        path = self.folder(name)
        os.symlink(os.path.join(os.path.realpath(BUILD), "bin"), os.path.join(path, "bin"))
        return path

    def start(self, build):
        """run-korvo on `build` until Korvo holds its lock; returns the simulator's terminal."""
        run = subprocess.Popen(["/bin/bash", SCRIPT, build], env=self.env, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
        self.started.append(run)
        self.addCleanup(self.end, run)
        lock = os.path.join(self.runtime, "Korvo.lock")

        def korvo_up():
            if run.poll() is not None:
                raise AssertionError(f"run-korvo ended: {run.communicate()}")
            return os.path.exists(lock) and os.path.getsize(lock) > 0
        wait_for("Korvo's lock", korvo_up)
        with open(os.path.join(build, "run", "handsetsim.out")) as f:
            return f.readline().strip()

    def end(self, run):
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGTERM)
        run.communicate(timeout=60)

    def again(self, build):
        return subprocess.run(["/bin/bash", SCRIPT, build], env=self.env, text=True,
                              capture_output=True, timeout=120)

    def com99(self, build):
        conf = os.path.join(build, "run", "config", "Tannhoff Computer", "Korvo.conf")
        if not os.path.exists(conf):
            return None
        with open(conf) as f:
            return [line for line in f.read().splitlines() if line.startswith("COM99=")]

    def assert_first_untouched(self, build, pty, second):
        self.assertEqual(second.returncode, 1, second)
        self.assertEqual(self.com99(build), [f"COM99={pty}"])
        with open(os.path.join(build, "run", "handsetsim.out")) as f:
            self.assertEqual(f.readline().strip(), pty)
        self.assertTrue(os.path.exists(pty), "the first simulator's terminal went away")
        self.assertIsNone(self.started[0].poll(), "the first run-korvo ended")

    def test_second_run_of_the_same_build(self):
        build = self.build("build")
        pty = self.start(build)
        second = self.again(build)
        self.assert_first_untouched(build, pty, second)
        self.assertIn("already runs", second.stderr)
        self.assertIn("COM 99", second.stderr)
        self.assertEqual(second.stdout, "")

    def test_run_of_another_build_while_one_runs(self):
        first = self.build("build")
        pty = self.start(first)
        other = self.build("other")
        second = self.again(other)
        self.assert_first_untouched(first, pty, second)
        self.assertIn("Korvo already runs", second.stderr)
        self.assertIsNone(self.com99(other), "the second run entered a terminal as COM 99")
        self.assertFalse(os.path.exists(os.path.join(other, "run", "handsetsim.out")))

    def test_exports_stay_below_the_run_folder(self):
        build = self.build("build")
        self.start(build)
        run = os.path.join(build, "run")
        folders = {}
        with open(os.path.join(run, "config", "user-dirs.dirs")) as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                folders[key] = value.strip('"')
        for key in ("XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"):
            with self.subTest(key):
                self.assertIn(key, folders)
                self.assertTrue(folders[key].startswith(run + "/"), folders[key])
                self.assertTrue(os.path.isdir(folders[key]))


if __name__ == "__main__":
    unittest.main()
