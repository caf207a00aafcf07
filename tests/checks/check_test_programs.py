#!/usr/bin/python3
"""Finds a test that runs a program of ours without declaring it.

A test declares the programs it runs (korvo_add_qtest / korvo_add_pytest PROGRAMS): ctest's
REQUIRED_FILES names each, so that the test runs only when they are built, and a test
program's target depends on them, so that `ninja <test>` builds them. A test runs a program
when
- a file it is built from under tests/ or bench/ (its sources and the fixtures they include,
  from Ninja's dependency records), or a script its command names (and the modules beside it
  that the script imports), names the program's path in the program folder (bin/<program>,
  the literal "/<program>", or "bin", "<program>" as parts), or its command passes the
  program's file;
- or its files name a sound file for the code of ours that converts it with one of our
  programs, and reach that code: a WAV or MP3 file goes through g722enc in
  ConvertSoundG722, a MIDI file through quaver in FfsUploadFiles, both reached by name or
  through the file-system page's upload (korvo_mainwindow linked); unless the files put a
  twin in place of the process runner or the sound helpers.

Two rules go with what a test runs and links: a test that runs Korvo sets
KORVO_LINK_GUARD=abort (port traffic outside an operation ends it), and a test that runs
handsetsim or Korvo, or a test program that links the handset simulator (korvo_handsetsim),
carries the label `simulator`, by which scripts/busy-suite starves it on one core.

usage: check_test_programs.py --tests-dir DIR --ctest CTEST --ninja NINJA --build-dir DIR
           --source-dir DIR --executables FILE --link-graph FILE --program NAME...
"""
import argparse
import functools
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "layers"))
from check_links import read_graph  # noqa: E402
from ninjadeps import dependencies, inputs as ninja_inputs, inside  # noqa: E402

# program: (the function of ours that starts it, libraries that reach it from a window,
# the sound files it converts)
STARTED_BY_CODE = {
    "g722enc": (re.compile(r"\bConvertSoundG722\b"), ["korvo_mainwindow"],
                re.compile(r"\.(?:wav|mp3)[\"']", re.I)),
    "quaver": (re.compile(r"\bFfsUploadFiles\b"), ["korvo_mainwindow"],
               re.compile(r"\.mid[\"']", re.I)),
}
SIMULATOR = "korvo_handsetsim"
TWINS = re.compile(r"\bFakeProcessRunner\b|\bsoundHelpers\s*\(\s*\)")
# Runners that run one of many commands from a table, whose tests declare what the table
# gives their command (bench/CMakeLists.txt asks run-all): they are not read as a whole.
TABLE_RUNNERS = {os.path.join("bench", "run-all")}


def path_pattern(program):
    """The program in the program folder: 'bin/P"', '"/P"' (joined to the folder), or
    '"bin", "P"'; not a data folder of the same name ("/Tannhoff Computer/Korvo")."""
    p = re.escape(program)
    return re.compile(r"bin/%s[\"']|[\"']/%s[\"']|[\"']bin[\"']\s*,\s*[\"']%s[\"']"
                      % (p, p, p))


def read_executables(path):
    """{target: (file, [objects])}."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3:
                out[fields[0]] = (fields[1], [o for o in fields[2].split(";") if o])
    return out


def ctest_tests(ctest, tests_dir):
    out = subprocess.run([ctest, "--show-only=json-v1"], cwd=tests_dir, check=True,
                         capture_output=True, text=True).stdout
    for test in json.loads(out)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED"):
            continue
        lists = {}
        for key in ("REQUIRED_FILES", "ENVIRONMENT", "LABELS"):
            value = props.get(key, [])
            lists[key] = [value] if isinstance(value, str) else value
        yield (test["name"], test.get("command", []), lists["REQUIRED_FILES"],
               lists["ENVIRONMENT"], lists["LABELS"])


def script_files(path):
    """A script and the modules beside it that it imports."""
    files = [path]
    if path.endswith(".py"):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in re.findall(r"^\s*(?:from|import)\s+(\w+)", text, re.M):
            beside = os.path.join(os.path.dirname(path), name + ".py")
            if os.path.isfile(beside):
                files.append(beside)
    return files


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("--tests-dir", "--ctest", "--ninja", "--build-dir", "--source-dir",
                 "--executables", "--link-graph"):
        parser.add_argument(name, required=True)
    parser.add_argument("--program", action="append", required=True)
    args = parser.parse_args(argv[1:])
    source = os.path.realpath(args.source_dir)
    build = os.path.realpath(args.build_dir)
    own = [os.path.join(source, "tests"), os.path.join(source, "bench")]
    real = functools.lru_cache(maxsize=None)(os.path.realpath)

    @functools.lru_cache(maxsize=None)
    def read(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def own_file(path):
        path = real(path)
        return any(inside(path, d) for d in own) and not inside(path, build)

    executables = read_executables(args.executables)
    graph = read_graph(args.link_graph)
    for program in args.program:
        if program not in executables:
            print(f"{program}: no such program in {args.executables}")
            return 1
    program_of = {os.path.realpath(executables[p][0]): p for p in args.program}
    target_of = {os.path.realpath(f): t for t, (f, _) in executables.items()}
    patterns = {p: path_pattern(p) for p in args.program}

    tests = list(ctest_tests(args.ctest, args.tests_dir))
    # What each test program was built from and after, asked of ninja once for all.
    test_targets = {target_of[os.path.realpath(cmd[0])] for _, cmd, *_ in tests
                    if cmd and os.path.realpath(cmd[0]) in target_of}
    objects = [o for t in test_targets for o in executables[t][1]]
    try:
        deps = dependencies(args.ninja, args.build_dir, objects) if objects else {}
        built_after = ninja_inputs(args.ninja, args.build_dir,
                                   [executables[t][0] for t in test_targets])
    except (RuntimeError, OSError) as e:
        print(f"no build records: {e}")
        return 1

    def closure(target):
        seen, todo = set(), [target]
        while todo:
            for nxt in graph.get(todo.pop(), []):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return seen

    bad = 0
    for name, cmd, required, environment, labels in sorted(tests):
        declared = {program_of.get(os.path.realpath(r)) for r in required} - {None}
        files, runs, target = [], {}, None
        for i, arg in enumerate(cmd):
            path = real(arg)
            if i == 0 and path in target_of and target_of[path] not in args.program:
                target = target_of[path]
                for obj in executables[target][1]:
                    rel = os.path.relpath(obj, args.build_dir)
                    files += [f for f in deps.get(rel, []) if own_file(f)]
            elif i > 0 and path in program_of:
                runs.setdefault(program_of[path], f"its command passes {arg}")
            elif (os.path.isfile(path) and inside(path, source) and not inside(path, build)
                  and os.path.relpath(path, source) not in TABLE_RUNNERS):
                files += script_files(path)
        texts = {path: read(path) for path in dict.fromkeys(files)}
        for program, pattern in patterns.items():
            for path, text in texts.items():
                m = pattern.search(text)
                if m:
                    line = text.count("\n", 0, m.start()) + 1
                    runs.setdefault(program, f"{os.path.relpath(path, source)}:{line} names it")
        if target and not any(TWINS.search(t) for t in texts.values()):
            links = closure(target)
            for program, (entry, libs, sounds) in STARTED_BY_CODE.items():
                if program not in patterns:
                    continue
                if not (links.intersection(libs) or any(entry.search(t) for t in texts.values())):
                    continue
                for path, text in texts.items():
                    m = sounds.search(text)
                    if m:
                        line = text.count("\n", 0, m.start()) + 1
                        runs.setdefault(program, f"{os.path.relpath(path, source)}:{line} names "
                                        "a sound file our code converts with it")
                        break
        for program, why in sorted(runs.items()):
            if program not in declared:
                print(f"{name} runs {program} ({why}) but does not declare it")
                bad += 1
        if ("Korvo" in declared or "Korvo" in runs) and \
                "KORVO_LINK_GUARD=abort" not in environment:
            print(f"{name} runs Korvo without KORVO_LINK_GUARD=abort")
            bad += 1
        if "simulator" not in labels:
            for program in sorted((declared | set(runs)) & {"handsetsim", "Korvo"}):
                print(f"{name} runs {program} but has no label simulator")
                bad += 1
            if target and SIMULATOR in closure(target):
                print(f"{name} links {SIMULATOR} but has no label simulator")
                bad += 1
        if target:
            after = built_after.get(os.path.normpath(executables[target][0]), set())
            for program in sorted(declared):
                if os.path.normpath(executables[program][0]) not in after:
                    print(f"{name} declares {program}, but `ninja {target}` does not build it")
                    bad += 1
    print(f"{bad} finding(s) in {len(tests)} tests")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
