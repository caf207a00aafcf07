"""Generates the benchmark corpus for quaver: standard MIDI files from 1 kB to 2 MB with
1 to 500 tracks that quaver converts without complaint (every note pairs inside its
track, and notes never overlap, so polyphony stays far below 64).

Usage: /usr/bin/python3 gen_corpus.py <folder>
"""

import os
import random
import struct
import sys

# (name, approximate size in bytes, tracks)
CORPUS = [
    ("1k_1trk", 1_000, 1),
    ("10k_4trk", 10_000, 4),
    ("100k_1trk", 100_000, 1),
    ("100k_16trk", 100_000, 16),
    ("100k_500trk", 100_000, 500),
    ("500k_50trk", 500_000, 50),
    ("1m_8trk", 1_000_000, 8),
    ("2m_1trk", 2_000_000, 1),
    ("2m_100trk", 2_000_000, 100),
    ("2m_500trk", 2_000_000, 500),
]


def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def track(rng, index, tracks, size):
    """Notes of one track at times that no other track uses, with controllers, pitch
    bends, running status and now and then a text event."""
    channel = index % 16
    body = bytearray(b"\x00\xff\x03" + varlen(6) + b"trk%03d" % (index % 1000))
    spacing = 2 * tracks
    first = True
    delta = index + 1
    while len(body) < size:
        note = rng.randrange(24, 100)
        if first:
            body += varlen(delta) + bytes([0x90 | channel, note, rng.randrange(1, 128)])
            first = False
        else:
            body += varlen(delta) + bytes([note, rng.randrange(1, 128)])  # running status
        body += b"\x01" + bytes([note, 0])  # note on with velocity 0 ends it
        delta = spacing - 1
        r = rng.random()
        if r < 0.1:
            body += b"\x00" + bytes([0xB0 | channel, 7, rng.randrange(128)])
            first = True
        elif r < 0.15:
            body += b"\x00" + bytes([0xE0 | channel, rng.randrange(128), rng.randrange(128)])
            first = True
        elif r < 0.16:
            text = bytes(rng.choice(b"abcdefgh ") for _ in range(rng.randrange(10, 200)))
            body += b"\x00\xff\x01" + varlen(len(text)) + text
            first = True
    body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def generate(path, size, tracks, seed):
    rng = random.Random(seed)
    per_track = max(16, (size - 14) // tracks - 8)
    data = b"MThd" + struct.pack(">IHHH", 6, 1, tracks, 96)
    data += b"".join(track(rng, i, tracks, per_track) for i in range(tracks))
    with open(path, "wb") as f:
        f.write(data)


def generate_all(folder):
    os.makedirs(folder, exist_ok=True)
    for n, (name, size, tracks) in enumerate(CORPUS):
        generate(os.path.join(folder, name + ".mid"), size, tracks, n)


if __name__ == "__main__":
    generate_all(sys.argv[1])
