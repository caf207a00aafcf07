"""install-deps with a package missing and another installer holding the lock: every
apt-get call waits for the lock (apt-get's own lock time-out), and the script says so. The
package tools are stand-ins first on PATH that record how they were called."""

import os
import stat
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]


def tool(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)


def main():
    work = tempfile.mkdtemp(prefix="install-deps-")
    calls = os.path.join(work, "calls")
    # Only "time" counts as missing; everything else is installed.
    tool(work, "dpkg-query",
         'for a; do last="$a"; done\n'
         '[ "$last" = time ] && exit 1\n'
         "printf 'install ok installed'\n")
    tool(work, "sudo", 'exec "$@"\n')
    tool(work, "apt-get", 'echo "$*" >> "%s"\n' % calls)
    env = dict(os.environ, PATH=work + ":/usr/bin:/bin")
    run = subprocess.run(["bash", SCRIPT], capture_output=True, text=True, env=env, timeout=60)
    assert run.returncode == 0, (run.returncode, run.stdout, run.stderr)
    with open(calls) as f:
        lines = f.read().splitlines()
    assert len(lines) == 2, lines
    assert lines[0].split()[-2:] == ["update", "-qq"], lines
    assert lines[1].endswith("install -y -qq --no-install-recommends time"), lines
    for line in lines:
        assert line.startswith("-o DPkg::Lock::Timeout="), line
        assert int(line.split()[1].split("=")[1]) >= 60, line
    assert "package lock" in run.stdout and "waiting" in run.stdout, run.stdout
    print("ok")


if __name__ == "__main__":
    main()
