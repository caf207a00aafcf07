"""What an object was compiled from, by the build's dependency records (ninja -t deps), and
what ninja builds a file from (ninja -t query)."""
import os
import subprocess


def dependencies(ninja, build_dir, objects):
    """{object: [absolute paths it was compiled from]}; an object without a record maps to [].
    Raises RuntimeError when ninja knows an object not at all."""
    targets = [os.path.relpath(os.path.abspath(o), build_dir) for o in objects]
    run = subprocess.run([ninja, "-C", build_dir, "-t", "deps", *targets], capture_output=True,
                         text=True)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip())
    out = run.stdout
    deps = {t: [] for t in targets}
    current = None
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = line.split(":")[0]
            deps.setdefault(current, [])
        elif current is not None:
            deps[current].append(os.path.normpath(os.path.join(build_dir, line.strip())))
    return deps


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def inputs(ninja, build_dir, files):
    """{file: set of every input ninja builds it after}."""
    targets = [os.path.relpath(f, build_dir) for f in files]
    run = subprocess.run([ninja, "-C", build_dir, "-t", "query", *targets], capture_output=True,
                         text=True)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip())
    # "target:", then "  input: RULE" / "  outputs:", each followed by "    [| ||]path" lines.
    found, current, section = {}, None, ""
    for line in run.stdout.splitlines():
        if not line.startswith(" "):
            current = os.path.normpath(os.path.join(build_dir, line.rstrip(":")))
            found[current] = set()
        elif not line.startswith("    "):
            section = line.strip()
        elif section.startswith("input") and current:
            name = line.strip().lstrip("|").strip()
            found[current].add(os.path.normpath(os.path.join(build_dir, name)))
    return found
