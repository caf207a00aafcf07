#!/usr/bin/python3
"""OBEX transfer benchmark: upload and download of 300 kB through the pseudo-terminal
handset simulator, throttled to 115200 baud with a 20 ms turnaround and a maximum packet of
1024 bytes. Prints the effective throughput against the stop-and-wait line model measured in
the same run, and how much CPU the client used while it waited.

usage: bench/obex/run.py [<build dir>]      (default: ./build)
"""

import os
import re
import subprocess
import sys
import tempfile

BAUD = 115200
TURNAROUND_MS = 20
MAX_PACKET = 1024
SIZE = (10 if os.environ.get("KORVO_BENCH_SMOKE") else 300) * 1000  # smoke run: smallest
BITS_PER_BYTE = 10  # 8N1


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    sim_bin = os.path.join(build, "bin", "handsetsim")
    cli_bin = os.path.join(build, "bin", "obexcli")
    work = tempfile.mkdtemp(prefix="obexbench-")
    payload = os.path.join(work, "bench")
    with open(payload, "wb") as f:
        f.write(os.urandom(SIZE))

    sim = subprocess.Popen([sim_bin, "--pty", "--phone-type", "8", "--empty", "--speed", str(BAUD),
                            "--max-packet", str(MAX_PACKET), "--turnaround", str(TURNAROUND_MS),
                            "--throttle"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        pty = sim.stdout.readline().strip()
        run = subprocess.run([cli_bin, "--port", pty, "--baud", str(BAUD), "--storage", work,
                              "--stats", "put", payload, "get", "bench",
                              os.path.join(work, "back")],
                             capture_output=True, text=True, timeout=900)
    finally:
        sim.terminate()
        sim.wait(timeout=10)
    if run.returncode != 0:
        sys.exit("obexcli failed:\n" + run.stderr)
    with open(payload, "rb") as a, open(os.path.join(work, "back"), "rb") as b:
        if a.read() != b.read():
            sys.exit("the downloaded file differs from the uploaded one")

    stats = {}
    for line in run.stderr.splitlines():
        m = re.match(r"stats: (\S+) (.*)", line)
        if m:
            stats[m.group(1)] = {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", m.group(2))}

    print("%d bytes, %d baud, turnaround %d ms, max packet %d" % (SIZE, BAUD, TURNAROUND_MS,
                                                                    MAX_PACKET))
    worst = 0.0
    for op in ("put", "get"):
        s = stats[op]
        byte_ms = 1000.0 * BITS_PER_BYTE / BAUD
        # Stop and wait: every request waits for its answer; the line carries both.
        line_model = s["writes"] * TURNAROUND_MS + (s["tx"] + s["rx"]) * byte_ms
        ratio = s["wall_ms"] / line_model
        worst = max(worst, ratio)
        print("%s: %d requests, %.0f ms measured, %.0f ms model: %.1f kB/s against %.1f kB/s, "
              "ratio %.3f; CPU %.0f ms = %.1f %% of the time"
              % (op, s["writes"], s["wall_ms"], line_model, SIZE / s["wall_ms"],
                 SIZE / line_model, ratio, s["cpu_ms"], 100.0 * s["cpu_ms"] / s["wall_ms"]))
    print("goal: ratio <= 1.05 -> %s" % ("met" if worst <= 1.05 else "missed"))


if __name__ == "__main__":
    main()
