"""The simulated handset's OBEX server checked with a client we did not write: obexftp lists,
puts, gets, moves and deletes through the pseudo-terminal, after the AT side has switched the
data channel on; the channel is switched off again at the end.

usage: test_obexftp.py <handsetsim_obexpty program>
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import xml.etree.ElementTree as ET

# obexftp 0.24 with openobex 1.7 over a serial line fails on any frame that does not arrive in
# one read of at most 500 bytes, so the handset announces a smaller maximum here.
MAX_PACKET = "400"


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def open_line(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    attrs = termios.tcgetattr(fd)
    attrs[0] = 0
    attrs[1] = 0
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[3] = 0
    attrs[4] = attrs[5] = termios.B57600
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def read_until_final(fd, seconds=5.0):
    out = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end and b"OK\r\n" not in out and b"ERROR" not in out:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            out += os.read(fd, 1000)
    return out


def command(path, line, guard=False):
    fd = open_line(path)
    try:
        if guard:
            time.sleep(1.0)
            os.write(fd, b"+++")
            time.sleep(1.0)
        os.write(fd, line + b"\r")
        return read_until_final(fd)
    finally:
        os.close(fd)


def main():
    if shutil.which("obexftp") is None:
        fail("obexftp is not installed")
    server = subprocess.Popen([sys.argv[1], "--max", MAX_PACKET], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    pty = server.stdout.readline().decode().strip()
    work = tempfile.mkdtemp(prefix="obexftp-")
    try:
        answer = command(pty, b"AT^SQWE=3")
        if b"OK" not in answer:
            fail("AT^SQWE=3 answered %r" % answer)

        def obexftp(*args, cwd=work, expect_ok=True):
            r = subprocess.run(["obexftp", "-t", pty, "-U", "S45", *args], cwd=cwd,
                               capture_output=True, timeout=120)
            text = (r.stdout + r.stderr).decode(errors="replace")
            failed = "failed" in text
            if failed == expect_ok:
                fail("obexftp %s: %s" % (" ".join(args), text))
            return r.stdout.decode(errors="replace")

        def listing(folder=None):
            xml = obexftp("-l", *([folder] if folder else []))
            root = ET.fromstring(xml[xml.index("<folder-listing"):])
            return {e.get("name"): e.get("size") for e in root if e.tag == "file"}

        upload = os.urandom(3000)
        with open(os.path.join(work, "up.bin"), "wb") as f:
            f.write(upload)
        open(os.path.join(work, "empty.bin"), "wb").close()
        got = os.path.join(work, "got")
        os.mkdir(got)

        obexftp("-p", "up.bin")
        obexftp("-p", "empty.bin")
        files = listing()
        if files.get("up.bin") != "3000" or files.get("empty.bin") != "0":
            fail("listing after the uploads: %r" % files)

        obexftp("-g", "up.bin", cwd=got)
        with open(os.path.join(got, "up.bin"), "rb") as f:
            if f.read() != upload:
                fail("the downloaded file differs from the uploaded one")

        obexftp("-c", "Bilder", "-g", "Urlaub.jpg", cwd=got)
        with open(os.path.join(got, "Urlaub.jpg"), "rb") as f:
            picture = f.read()
        if len(picture) != 2048 or not picture.startswith(b"\xff\xd8"):
            fail("Bilder/Urlaub.jpg came as %d bytes" % len(picture))

        obexftp("-C", "Neu", "-p", "up.bin")
        if listing("Neu").get("up.bin") != "3000":
            fail("no up.bin in the new folder")

        obexftp("-m", "up.bin", "moved.bin")
        files = listing()
        if "up.bin" in files or files.get("moved.bin") != "3000":
            fail("listing after the move: %r" % files)

        obexftp("-k", "moved.bin", "-k", "empty.bin")
        files = listing()
        if "moved.bin" in files or "empty.bin" in files:
            fail("listing after the deletes: %r" % files)

        obexftp("-g", "nix.bin", cwd=got, expect_ok=False)

        answer = command(pty, b"AT^SQWE=0", guard=True)
        if b"OK" not in answer:
            fail("AT^SQWE=0 after +++ answered %r" % answer)
    finally:
        out, _ = server.communicate(timeout=30)
        shutil.rmtree(work, ignore_errors=True)

    state = out.decode(errors="replace").splitlines()
    for line in state:
        if line.startswith("violation"):
            fail(line)
    if "file Neu/up.bin 3000" not in state or "data-mode 0" not in state:
        fail("handset state at the end:\n" + "\n".join(state))
    if any(line.startswith("file moved.bin") or line.startswith("file up.bin") for line in state):
        fail("deleted files are still there:\n" + "\n".join(state))
    print("obexftp check passed")


if __name__ == "__main__":
    main()
