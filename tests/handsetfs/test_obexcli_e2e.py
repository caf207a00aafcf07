"""The OBEX client end to end: obexcli over a real serial port (a pseudo-terminal) against
the handset simulator. Files go up and come back at the packet boundaries and are compared
byte for byte; a vCard written through the IrMC store is read back and parsed by vobject;
the crash marker is clear after the session. Both programs start with their default phone
type; obexcli's command line is checked whole before the port is opened, its messages keep
their line breaks, and a hex LUID replaces that entry."""

import configparser
import filecmp
import os
import subprocess
import sys
import tempfile

import vobject

SIM, CLI = sys.argv[1], sys.argv[2]
MAX_PACKET = 1000
# With a five-character name the first packet carries 1000 - (2 * 5 + 34) = 956 bytes and
# every further one 994.
SIZES = [0, 956, 957, 956 + 2 * 994, 3000]


def command_line_refused_before_the_port():
    run = subprocess.run([CLI, "--help"], capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.returncode
    for part in ["--port <device>", "--phone-type", "Commands:",
                 "pb-write <last> <first> <mobile> [<luid>]", "handsetsim --pty"]:
        assert part in run.stdout, (part, run.stdout)
    # The device does not exist: a fault found in the command line is named first, once.
    for args, named in [(["ls", "frob", "mem"], "unknown command 'frob'"),
                        (["pb-write", "a", "b", "0171", "x1"], "'x1' is no LUID"),
                        (["ls", "pb-delete"], "pb-delete needs <luid>"),
                        (["--bogus", "ls"], "Unknown option 'bogus'")]:
        run = subprocess.run([CLI, "--port", "/nonexistent/tty"] + args,
                             capture_output=True, text=True, timeout=30)
        assert run.returncode == 2, (args, run.returncode, run.stderr)
        assert named in run.stderr, (args, run.stderr)
        assert "cannot open" not in run.stderr, run.stderr
        assert run.stderr.count("obexcli --help") == 1, run.stderr
        assert run.stdout == "", run.stdout


def main():
    work = tempfile.mkdtemp(prefix="obexcli-e2e-")
    command_line_refused_before_the_port()
    sim = subprocess.Popen([SIM, "--pty", "--empty",
                            "--max-packet", str(MAX_PACKET)],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        pty = sim.stdout.readline().strip()
        assert pty.startswith("/dev/"), pty
        commands = []
        for i, size in enumerate(SIZES):
            name = os.path.join(work, "f%04d" % i)
            with open(name, "wb") as f:
                f.write(bytes((k * 13 + k // 257) & 0xFF for k in range(size)))
            back = os.path.join(work, "back%d" % i)
            commands += ["put", name, "get", os.path.basename(name), back]
        commands += ["ls", "pb-write", "Bär=ß", "Zoë;€", "0171", "pb-read"]
        for i in range(len(SIZES)):
            commands += ["rm", "f%04d" % i]
        commands += ["ls"]
        run = subprocess.run([CLI, "--port", pty, "--storage", work, "--utf8-contacts"] + commands,
                             capture_output=True, timeout=300)
        out = run.stdout.decode("utf-8")
        assert run.returncode == 0, (run.returncode, out, run.stderr.decode("utf-8", "replace"))

        for i, size in enumerate(SIZES):
            sent = os.path.join(work, "f%04d" % i)
            back = os.path.join(work, "back%d" % i)
            assert os.path.getsize(back) == size, (back, os.path.getsize(back), size)
            assert filecmp.cmp(sent, back, shallow=False), back
            assert subprocess.run(["cmp", sent, back]).returncode == 0

        listings = [l for l in out.splitlines() if l.startswith(("f ", "d "))]
        listed = [l.split(" ", 3)[3] for l in listings if l.startswith("f ")]
        assert listed == ["f%04d" % i for i in range(len(SIZES))], listed

        cards = out[out.index("BEGIN:VCARD"):out.rindex("END:VCARD") + len("END:VCARD")]
        names = [(c.n.value.family, c.n.value.given) for c in vobject.readComponents(cards)]
        assert ("Bär=ß", "Zoë;€") in names, names

        ini = configparser.ConfigParser(strict=False, interpolation=None)
        ini.read(os.path.join(work, "config", "Korvo.ini"), encoding="utf-8")
        marker = ini.get("Reminder", "LastUnclosedObexDevice", fallback="<no value>")
        assert marker == "<no value>", marker

        # A box text keeps its line breaks on the terminal.
        run = subprocess.run([CLI, "--port", pty, "--storage", work, "get", "missing.bin", work],
                             capture_output=True, text=True, timeout=120)
        assert run.returncode == 1, (run.returncode, run.stderr)
        assert "aufgetaucht:\n\nReCode: 404 Data Not Found" in run.stderr, run.stderr
        assert "\\x0d" not in run.stderr and "\r" not in run.stderr, run.stderr

        # "A" is a LUID, not the next command: the second write replaces the first.
        run = subprocess.run([CLI, "--port", pty, "--storage", work,
                              "pb-write", "Alpha", "Eins", "0171", "A",
                              "pb-write", "Beta", "Zwei", "0172", "A", "pb-read"],
                             capture_output=True, timeout=120)
        out = run.stdout.decode("utf-8")
        assert run.returncode == 0, (run.returncode, out, run.stderr.decode("utf-8", "replace"))
        assert out.count("luid A counter") == 2, out
        cards = out[out.index("BEGIN:VCARD"):out.rindex("END:VCARD") + len("END:VCARD")]
        with_a = [c.n.value.family for c in vobject.readComponents(cards)
                  if c.contents.get("x-irmc-luid", [None])[0] is not None
                  and c.contents["x-irmc-luid"][0].value == "A"]
        assert with_a == ["Beta"], with_a
    finally:
        sim.terminate()
        sim.wait(timeout=10)
    print("ok")


if __name__ == "__main__":
    main()
