"""What a check's self-test needs to run the check as ctest runs it: the command ctest holds
for it (not a copy of its arguments), and the folders the build compiles product code from."""
import json
import os
import subprocess
import sys
import tempfile


def command(ctest, build_dir, name):
    """(command, working folder) of the test `name` as ctest would run it."""
    out = subprocess.run([ctest, "--show-only=json-v1"], cwd=build_dir, check=True,
                         capture_output=True, text=True).stdout
    for test in json.loads(out)["tests"]:
        if test["name"] == name:
            cwd = build_dir
            for prop in test.get("properties", []):
                if prop["name"] == "WORKING_DIRECTORY":
                    cwd = prop["value"]
            return test["command"], cwd
    raise LookupError(f"ctest holds no test {name}")


def compiled_folders(build_dir, source_dir, leave_out):
    """The folders of the tree (relative) holding a file the build compiles, except those
    under a top-level folder in `leave_out` and what the build generates."""
    source_dir = os.path.realpath(source_dir)
    build_real = os.path.realpath(build_dir)
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    folders = set()
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        rel = os.path.relpath(path, source_dir)
        if rel.startswith("..") or os.path.commonpath([path, build_real]) == build_real:
            continue
        if rel.split(os.sep)[0] not in leave_out:
            folders.add(os.path.dirname(rel))
    return sorted(folders)


def _run_on_tree(cmd, cwd, source_dir, root):
    """Runs the command with `root` in place of the source tree; None when the command does
    not name the source tree at all."""
    source_dir = os.path.realpath(source_dir)
    swapped = [root if os.path.realpath(arg) == source_dir else arg for arg in cmd]
    if swapped == cmd:
        return None
    return subprocess.run(swapped, cwd=cwd, capture_output=True, text=True)


def assert_planted_everywhere(case, name, leave_out, planted, line):
    """Runs the source-tree check `name` as ctest does over a tree that holds `planted` (a
    file's text) in every folder the build compiles product code from, except those in
    `leave_out`, and asserts that it fails and names each planted file at `line`. The
    self-test's arguments are CTEST BUILD_DIR SOURCE_DIR."""
    case.assertEqual(len(sys.argv), 4, "usage: <self-test> CTEST BUILD_DIR SOURCE_DIR")
    ctest, build_dir, source_dir = sys.argv[1:4]
    cmd, cwd = command(ctest, build_dir, name)
    folders = compiled_folders(build_dir, source_dir, leave_out)
    case.assertIn("phonebook", folders)
    with tempfile.TemporaryDirectory() as root:
        for folder in folders:
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            with open(os.path.join(root, folder, "planted.cpp"), "w", encoding="utf-8") as f:
                f.write(planted)
        run = _run_on_tree(cmd, cwd, source_dir, root)
    case.assertIsNotNone(run, f"the check's command names no source tree: {cmd}")
    case.assertEqual(run.returncode, 1, run.stdout + run.stderr)
    for folder in folders:
        case.assertIn(os.path.join(folder, "planted.cpp") + f":{line}:", run.stdout)
