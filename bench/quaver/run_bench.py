"""quaver against mido on the same files, measured in the same run.

For every file of the generated corpus: quaver's wall time (the whole process) and peak
resident memory, against mido loading the file, merging its tracks (merge_tracks) and
saving the merged file, timed inside its interpreter, with that interpreter's peak
memory. Printed as ratios. The goals: mido / quaver time at least 100 on every file of
100 kB or more, quaver's peak below 4 MB whatever the size, and quaver's time per byte not
growing with the file.

Peak memory is measured by GNU time (/usr/bin/time, Debian package "time"); a child of
this script would be charged with the interpreter's own memory.

Usage: /usr/bin/python3 run_bench.py <path of quaver> [folder for the corpus]
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_corpus  # noqa: E402

GNU_TIME = "/usr/bin/time"

# A smoke run (KORVO_BENCH_SMOKE set, as `make test` does it) only shows that the bench still
# runs: the two smallest files, and no verdict on the goals.
SMOKE = bool(os.environ.get("KORVO_BENCH_SMOKE"))

MIDO_JOB = """
import sys, time, mido
start = time.perf_counter()
mf = mido.MidiFile(sys.argv[1])
merged = mido.MidiFile(type=0, ticks_per_beat=mf.ticks_per_beat)
merged.tracks.append(mido.merge_tracks(mf.tracks))
merged.save(sys.argv[2])
print(time.perf_counter() - start)
"""


def peak_kb(args, work):
    """Runs args under GNU time; its peak resident memory in kB, or None."""
    if not os.path.exists(GNU_TIME):
        return None
    report = os.path.join(work, "peak.txt")
    subprocess.check_call([GNU_TIME, "-f", "%M", "-o", report] + args,
                          stdout=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


def quaver_args(quaver, path, work):
    return [quaver, path, os.path.join(work, "tmp.mid"), os.path.join(work, "out.mid")]


def quaver_time(quaver, path, work):
    start = time.perf_counter()
    code = subprocess.call(quaver_args(quaver, path, work), stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if code != 0:
        sys.exit(f"quaver failed on {path}: exit {code}")
    return elapsed


def mido_args(path, work):
    return ["/usr/bin/python3", "-c", MIDO_JOB, path, os.path.join(work, "mido.mid")]


def mido_time(path, work):
    return float(subprocess.check_output(mido_args(path, work)))


def fmt(value, form):
    return "n/a" if value is None else format(value, form)


def main():
    quaver = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(work, "corpus")
        gen_corpus.generate_all(corpus)

        print(f"{'file':<13}{'bytes':>9}{'tracks':>7}{'quaver ms':>11}{'mido ms':>10}"
              f"{'time x':>8}{'quaver kB':>11}{'mido kB':>9}{'mem x':>7}{'quaver us/kB':>14}")
        rows = []
        for name, _, tracks in gen_corpus.CORPUS[:2] if SMOKE else gen_corpus.CORPUS:
            path = os.path.join(corpus, name + ".mid")
            size = os.path.getsize(path)
            q_time = min(quaver_time(quaver, path, work) for _ in range(7))
            m_time = min(mido_time(path, work) for _ in range(1 if size >= 500_000 else 3))
            q_peak = peak_kb(quaver_args(quaver, path, work), work)
            m_peak = peak_kb(mido_args(path, work), work)
            ratio = m_time / q_time
            mem = m_peak / q_peak if q_peak and m_peak else None
            per_kb = q_time * 1e6 / (size / 1000)
            rows.append((size, ratio, q_peak, per_kb, tracks))
            print(f"{name:<13}{size:>9}{tracks:>7}{q_time * 1000:>11.2f}{m_time * 1000:>10.1f}"
                  f"{ratio:>8.0f}{fmt(q_peak, 'd'):>11}{fmt(m_peak, 'd'):>9}"
                  f"{fmt(mem, '.0f'):>7}{per_kb:>14.2f}")

        if SMOKE:
            print(f"\nsmallest time ratio: {min(r[1] for r in rows):.0f} (smoke run, no goal)")
            return
        slowest = min(r[1] for r in rows if r[0] >= 100_000)
        peaks = [r[2] for r in rows if r[2]]
        print()
        print(f"smallest time ratio on files of 100 kB or more: {slowest:.0f} (goal >= 100): "
              f"{'met' if slowest >= 100 else 'MISSED'}")
        if peaks:
            print(f"largest quaver peak: {max(peaks)} kB (goal < 4096 kB): "
                  f"{'met' if max(peaks) < 4096 else 'MISSED'}")
        for tracks in (1, 500):
            same = [r for r in rows if r[4] == tracks]
            small = next(r[3] for r in same if 100_000 <= r[0] < 200_000)
            large = next(r[3] for r in same if r[0] >= 2_000_000)
            print(f"quaver time per kB with {tracks} track(s), 2 MB / 100 kB: "
                  f"{large / small:.2f} (about 1 or below when linear)")


if __name__ == "__main__":
    main()
