"""install-deps with a package missing and another installer holding the lock: every
apt-get call waits for the lock (apt-get's own lock time-out), and the script says so. A
package whose triggers are pending is installed. A locale the tests need that is missing is
enabled in locale.gen and generated; present ones are left alone. An ordinary user without
sudo is told what is missing and the commands to install it. `--run` (make run) installs what
building and running the programs needs, none of the test tools, and generates no locale.
The package and locale tools are stand-ins first on PATH that record how they were called."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(SCRIPT)))
# Tools only the tests, checkers and benchmarks use.
TEST_TOOLS = {"clang", "libclang-rt-14-dev", "locales", "python3-mido", "midicsv",
              "python3-vobject", "obexftp", "xvfb", "xauth", "imagemagick", "ffmpeg",
              "libimage-exiftool-perl", "python3-openpyxl", "python3-docx", "tidy", "time"}


def tool(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)


LOCALE_GEN = "# de_DE ISO-8859-1\n# de_DE.UTF-8 UTF-8\n# en_GB.UTF-8 UTF-8\n# en_US.UTF-8 UTF-8\n"


def run_script(missing_package, locales, conf=LOCALE_GEN, sudo=True, status=None, args=(),
               others="install ok installed"):
    """Runs install-deps with `missing_package` not installed (None: all are) and `locales`
    as "locale -a" prints them; returns the apt-get and locale-gen calls, locale.gen and
    the output. `status`: dpkg's status of some packages, `others` that of the rest (None:
    not installed). Without `sudo`: as an ordinary user on a machine without sudo (the PATH
    holds only the tools the script may use); returns the finished run instead."""
    work = tempfile.mkdtemp(prefix="install-deps-")
    calls = os.path.join(work, "calls")
    gen_calls = os.path.join(work, "locale-gen calls")
    locale_gen = os.path.join(work, "locale.gen")
    with open(locale_gen, "w") as f:
        f.write(conf)
    status = dict(status or {})
    if missing_package:
        status[missing_package] = None
    status["*"] = others
    cases = "".join("  %s) %s ;;\n" % (name, "exit 1" if value is None else
                                         "printf '%s'" % value)
                    for name, value in status.items())
    tool(work, "dpkg-query", 'for a; do last="$a"; done\ncase "$last" in\n%sesac\n' % cases)
    tool(work, "apt-get", 'echo "$*" >> "%s"\n' % calls)
    tool(work, "locale", "printf '%s\\n'\n" % "\\n".join(locales))
    tool(work, "locale-gen", 'echo "$*" >> "%s"\n' % gen_calls)
    path = work + ":/usr/bin:/bin"
    if sudo:
        tool(work, "sudo", 'exec "$@"\n')
    else:
        tool(work, "id", '[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n')
        for name in ("grep", "tr", "sed", "tee", "cat"):
            os.symlink(shutil.which(name), os.path.join(work, name))
        path = work
    env = dict(os.environ, PATH=path, KORVO_LOCALE_GEN=locale_gen)
    run = subprocess.run(["/bin/bash", SCRIPT, *args], capture_output=True, text=True, env=env,
                         timeout=60)
    if not sudo:
        assert not os.path.exists(calls), "apt-get ran"
        return run
    assert run.returncode == 0, (run.returncode, run.stdout, run.stderr)

    def lines(path):
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().splitlines()

    with open(locale_gen) as f:
        generated = f.read()
    return lines(calls), lines(gen_calls), generated, run.stdout


def locales():
    # Present ones are left alone.
    calls, gen, conf, out = run_script(None, ["C", "C.utf8", "POSIX", "de_DE.utf8", "en_US.utf8"])
    assert calls == [] and gen == [] and conf == LOCALE_GEN, (calls, gen, conf)
    # A missing one is enabled and generated; the others stay commented out.
    calls, gen, conf, out = run_script(None, ["C", "C.utf8", "POSIX", "en_US.utf8"])
    assert calls == [] and gen == [""], (calls, gen)
    assert conf == LOCALE_GEN.replace("# de_DE.UTF-8", "de_DE.UTF-8"), conf
    assert "de_DE.UTF-8" in out, out
    # Both missing, one of them not even listed: it is added.
    _, gen, conf, _ = run_script(None, ["C"], "# de_DE.UTF-8 UTF-8\n")
    assert gen == [""], gen
    assert conf == "de_DE.UTF-8 UTF-8\nen_US.UTF-8 UTF-8\n", conf


def without_sudo():
    # A package and a locale missing: both commands, as root, and nothing run.
    run = run_script("time", ["C.utf8", "en_US.utf8"], sudo=False)
    assert run.returncode == 1, (run.returncode, run.stdout, run.stderr)
    assert "command not found" not in run.stderr, run.stderr
    lines = run.stderr.splitlines()
    assert "sudo is not installed" in lines[0], lines
    assert "  apt-get install --no-install-recommends time" in lines, lines
    assert any("de_DE.UTF-8 UTF-8" in line for line in lines), lines
    assert "  locale-gen" in lines, lines
    # Nothing missing: nothing to say.
    run = run_script(None, ["C.utf8", "de_DE.utf8", "en_US.utf8"], sudo=False)
    assert run.returncode == 0 and run.stderr == "", (run.returncode, run.stderr)


def installed(calls):
    """The packages the apt-get calls install."""
    words = [line.split() for line in calls if " install " in f" {line} "]
    return {w for line in words for w in line[line.index("install") + 1:]
            if not w.startswith("-")}


def triggers_pending():
    # Installed, its triggers not yet run (another installer is at work): nothing to do.
    for state in ("triggers-pending", "triggers-awaited"):
        calls, _, _, _ = run_script(None, ["C.utf8", "de_DE.utf8", "en_US.utf8"],
                                    status={"sox": f"install ok {state}"})
        assert calls == [], (state, calls)
    # Half installed is not installed.
    calls, _, _, _ = run_script(None, ["C.utf8", "de_DE.utf8", "en_US.utf8"],
                                status={"sox": "install ok half-configured"})
    assert installed(calls) == {"sox"}, calls


def run_only():
    # Nothing installed: `--run` asks for the build's and the programs' packages only.
    calls, gen, _, _ = run_script(None, ["C"], args=["--run"], others=None)
    run = installed(calls)
    assert gen == [], gen
    assert {"cmake", "g++", "qt6-base-dev", "qt6-serialport-dev", "libspandsp-dev", "sox",
            "qt6-translations-l10n"} <= run, run
    assert not run & TEST_TOOLS, run & TEST_TOOLS
    calls, gen, _, _ = run_script(None, ["C"], others=None)
    everything = installed(calls)
    assert gen == [""], gen
    assert run | TEST_TOOLS == everything, (everything - run) ^ TEST_TOOLS
    # make run asks for that set, make test for everything.
    for target, wanted in (("run", ["--run"]), ("build-run", ["--run"]), ("test", []),
                           ("build", [])):
        out = subprocess.run(["make", "-n", "-s", "-C", SOURCE, target, "BUILD=/nonexistent"],
                             check=True, capture_output=True, text=True).stdout
        asked = [line.split()[1:] for line in out.splitlines()
                 if line.split()[:1] == ["scripts/install-deps"]]
        assert asked == [wanted], (target, asked)


def main():
    # Only "time" counts as missing; everything else is installed.
    lines, gen, _, stdout = run_script("time", ["C.utf8", "de_DE.utf8", "en_US.utf8"])
    assert gen == [], gen
    assert len(lines) == 2, lines
    assert lines[0].split()[-2:] == ["update", "-qq"], lines
    assert lines[1].endswith("install -y -qq --no-install-recommends time"), lines
    for line in lines:
        assert line.startswith("-o DPkg::Lock::Timeout="), line
        assert int(line.split()[1].split("=")[1]) >= 60, line
    assert "package lock" in stdout and "waiting" in stdout, stdout
    locales()
    without_sudo()
    triggers_pending()
    run_only()
    print("ok")


if __name__ == "__main__":
    main()
