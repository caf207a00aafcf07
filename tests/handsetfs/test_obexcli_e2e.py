"""The OBEX client end to end: obexcli over a real serial port (a pseudo-terminal) against
the handset simulator. Files go up and come back at the packet boundaries and are compared
byte for byte; a vCard written through the IrMC store is read back and parsed by vobject;
the crash marker is clear after the session."""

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


def main():
    work = tempfile.mkdtemp(prefix="obexcli-e2e-")
    sim = subprocess.Popen([SIM, "--pty", "--phone-type", "8", "--empty",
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
    finally:
        sim.terminate()
        sim.wait(timeout=10)
    print("ok")


if __name__ == "__main__":
    main()
