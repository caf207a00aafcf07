"""A pty test killed with SIGKILL leaves no process and no serial-port lock. The simulator it
started ends with it, also when the test died before the simulator told it its terminal; a
program of the test's that holds the port, started as the fixtures start Korvo (Child), ends
too; and the simulator removes the lock that the killed holder left on its terminal (left by
root, it would refuse that terminal to every other user).

The killed test is this script run as `victim MODE`: it starts the simulator as the fixtures
do (its path read from a pipe), and
  holds        takes the port's lock itself, as a test holding a QSerialPort does;
  child-holds  has obexcli hold it (waiting on a simulator silent at OBEX connect);
  early        is killed before it reads the terminal's path.
It prints "ready", the process ids it leaves and the lock file, and waits to be killed.
The end-to-end test (E2E: Korvo and the simulator, started by the fixtures) is killed as it
is, once both run.

usage: test_killed_test.py HANDSETSIM OBEXCLI E2E
"""
import ctypes
import glob
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SIM, CLI, E2E = sys.argv[1:4]
# QSerialPort's lock folders, in its order (core/link/portlock.cpp).
LOCK_DIRS = ["/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
             "/var/tmp", "/var/lock/lockdev", "/run/lock", tempfile.gettempdir()]
# Only against a hang; the processes end within moments.
GUARD_S = 60


def lock_file(pty):
    name = "LCK.." + pty[len("/dev/"):].replace("/", "_")
    for folder in LOCK_DIRS:
        path = os.path.join(folder, name)
        if os.access(folder, os.R_OK) and (os.path.exists(path) or os.access(folder, os.W_OK)):
            return path
    raise AssertionError("no lock folder")


def ended(pid):
    """Gone, or a zombie: killed with its parent, nobody may have reaped it yet."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


def children(pid):
    """{process id: program name} of the children of `pid`."""
    out = {}
    for folder in glob.glob("/proc/[0-9]*"):
        try:
            with open(folder + "/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name, rest = stat.split("(", 1)[1].rsplit(")", 1)
        if int(rest.split()[1]) == pid:
            out[int(folder[len("/proc/"):])] = name
    return out


def lock_of(pids):
    """A serial-port lock that names one of `pids`."""
    for folder in LOCK_DIRS:
        for path in glob.glob(os.path.join(folder, "LCK..*")):
            try:
                with open(path) as f:
                    if int(f.readline()) in pids:
                        return path
            except (OSError, ValueError):
                continue
    return None


def die_with_parent(parent):
    def set_up():
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
        if os.getppid() != parent:
            os._exit(127)
    return set_up


def victim(mode):
    sim = subprocess.Popen([SIM, "--pty", "--stall-at", "connect:1"], stdout=subprocess.PIPE,
                           text=True)
    if mode == "early":
        print("ready", sim.pid, flush=True)
        time.sleep(3600)
    pty = sim.stdout.readline().strip()
    lock = lock_file(pty)
    pids = [sim.pid]
    if mode == "holds":
        with open(lock, "w") as f:
            f.write(f"{os.getpid()}\nvictim\n{socket.gethostname()}\n")
    else:
        env = dict(os.environ, KORVO_TIME_SCALE="100")
        cli = subprocess.Popen([CLI, "--port", pty, "ls"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=die_with_parent(os.getpid()))
        pids.append(cli.pid)
        while not os.path.exists(lock):
            assert cli.poll() is None, "obexcli ended"
            time.sleep(0.01)
    print("ready", *pids, lock, flush=True)
    time.sleep(3600)


class KilledTest(unittest.TestCase):
    def kill_victim(self, mode):
        """Kills the victim once it is ready; its process ids and lock file."""
        test = subprocess.Popen([sys.executable, __file__, SIM, CLI, E2E, "victim", mode],
                                stdout=subprocess.PIPE, text=True)
        try:
            line = test.stdout.readline().split()
        finally:
            test.kill()
            test.wait()
            test.stdout.close()
        self.assertEqual(line[:1], ["ready"], line)
        pids = [int(w) for w in line[1:] if w.isdigit()]
        lock = line[-1] if line[-1].startswith("/") else None
        return pids, lock

    def assert_ends(self, pids, lock=None):
        self.addCleanup(lambda: [os.kill(p, signal.SIGKILL) for p in pids if not ended(p)])
        deadline = time.monotonic() + GUARD_S
        while time.monotonic() < deadline and not all(ended(p) for p in pids):
            time.sleep(0.05)
        self.assertEqual([p for p in pids if not ended(p)], [], "left running")
        if lock:
            # The simulator removes it before it lets go of its terminal.
            self.assertFalse(os.path.exists(lock), f"{lock} left behind")

    def test_test_holding_the_port(self):
        self.assert_ends(*self.kill_victim("holds"))

    def test_program_of_the_test_holding_the_port(self):
        self.assert_ends(*self.kill_victim("child-holds"))

    def test_killed_before_the_terminal_was_told(self):
        pids, _ = self.kill_victim("early")
        self.assert_ends(pids)

    def test_end_to_end_test(self):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LANG="de_DE.UTF-8",
                   LC_ALL="de_DE.UTF-8", KORVO_LINK_GUARD="abort")
        test = subprocess.Popen([E2E], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            # Both run until the test ends them at its end; Korvo holds the port meanwhile.
            running, lock = {}, None
            while test.poll() is None and not (
                    {"Korvo", "handsetsim"} <= set(running.values()) and lock):
                running = children(test.pid)
                lock = lock_of(set(running) | {test.pid})
                time.sleep(0.01)
        finally:
            test.kill()
            test.wait()
        if not lock:
            self.skipTest("the test ended before it could be killed")
        self.assert_ends(list(running), lock)


if __name__ == "__main__":
    if sys.argv[4:5] == ["victim"]:
        victim(sys.argv[5])
    else:
        unittest.main(argv=sys.argv[:1])
