"""What an object was compiled from, by the build's dependency records (ninja -t deps)."""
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
