"""quaver against programs we did not write.

Multi-track files are generated with mido, converted by quaver, and read back by mido:
the output must hold the same events at the same times (events of equal time compared
as multisets) behind the leading tempo event, one end of track at the latest end of the
input, and a header play time within a few milliseconds of mido's length. midicsv must
decode the output once its 12-byte header is rewritten to the standard 6 bytes.

Usage: oracle_quaver.py <path of quaver>
"""

import collections
import os
import random
import subprocess
import sys
import tempfile

import mido

QUAVER = os.path.abspath(sys.argv[1])
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)
    return cond


def abs_events(track):
    t = 0
    for msg in track:
        t += msg.time
        yield t, msg


def key(msg):
    return tuple(msg.bytes())


def expected_events(mf):
    """The merged events quaver writes: no track names, no ends of track."""
    events = [(0, key(mido.MetaMessage("set_tempo", tempo=500000)))]
    end = 0
    for track in mf.tracks:
        for t, msg in abs_events(track):
            if msg.type == "end_of_track":
                end = max(end, t)
            elif msg.type != "track_name":
                events.append((t, key(msg)))
    return events, end


def by_time(events):
    groups = collections.OrderedDict()
    for t, k in events:
        groups.setdefault(t, []).append(k)
    return [(t, sorted(ks)) for t, ks in sorted(groups.items())]


def tempo_factors(mf):
    tempos = {500000}
    for track in mf.tracks:
        tempos.update(m.tempo for m in track if m.type == "set_tempo")
    return [t * 256 // (125 * mf.ticks_per_beat) for t in tempos]


def convert(name, mf, buf_sz=None):
    with tempfile.TemporaryDirectory() as d:
        mf.save(os.path.join(d, "in.mid"))
        mf = mido.MidiFile(os.path.join(d, "in.mid"))  # as written, with its ends of track
        args = [QUAVER, "in.mid", "tmp.mid", "out.mid"] + ([str(buf_sz)] if buf_sz else [])
        run = subprocess.run(args, cwd=d, capture_output=True, text=True)
        if not check(run.returncode == 0, f"{name}: exit {run.returncode}: {run.stdout}"):
            return
        check(not os.path.exists(os.path.join(d, "tmp.mid")), f"{name}: tmp file left")
        with open(os.path.join(d, "out.mid"), "rb") as f:
            raw = f.read()
        out = mido.MidiFile(os.path.join(d, "out.mid"))

        # Header: length 12, format 0, one track, division, polyphony, play time.
        check(raw[4:8] == b"\x00\x00\x00\x0c", f"{name}: header length")
        check(raw[8:14] == bytes([0, 0, 0, 1]) + mf.ticks_per_beat.to_bytes(2, "big"),
              f"{name}: header fields {raw[8:14].hex()}")
        check(len(raw) % 2 == 0, f"{name}: odd file length")
        ms = int.from_bytes(raw[16:20], "big")
        length_ms = mf.length * 1000
        tolerance = 3 + length_ms / min(tempo_factors(mf))  # the factor is truncated
        check(abs(ms - length_ms) <= tolerance,
              f"{name}: play time {ms} ms, mido {length_ms:.1f} ms (tolerance {tolerance:.1f})")

        want, end = expected_events(mf)
        got = list(abs_events(out.tracks[0]))
        check(got[0][0] == 0 and key(got[0][1]) == want[0][1], f"{name}: leading tempo event")
        check(got[-1][1].type == "end_of_track" and got[-1][0] == end,
              f"{name}: end of track at {got[-1][0]}, want {end}")
        got_events = [(t, key(m)) for t, m in got[:-1]]
        check(by_time(got_events) == by_time(want), f"{name}: events differ from the input")

        # midicsv reads the file once the header has the standard length.
        std = raw[:4] + b"\x00\x00\x00\x06" + raw[8:14] + raw[20:]
        with open(os.path.join(d, "std.mid"), "wb") as f:
            f.write(std)
        csv = subprocess.run(["midicsv", os.path.join(d, "std.mid")], capture_output=True,
                             text=True, errors="replace")
        check(csv.returncode == 0 and not csv.stderr, f"{name}: midicsv: {csv.stderr}")
        notes_csv = sum(1 for line in csv.stdout.splitlines() if ", Note_on_c," in line)
        notes_in = sum(1 for _, k in want if k[0] & 0xF0 == 0x90)
        check(notes_csv == notes_in, f"{name}: midicsv sees {notes_csv} note ons, want {notes_in}")
        print(f"ok   {name}: {len(want)} events, {ms} ms (mido {length_ms:.1f})")


def notes_track(rng, channel, count, name=None, start=0, program=None):
    """Notes of one channel, each track pairing its own notes."""
    track = mido.MidiTrack()
    if name:
        track.append(mido.MetaMessage("track_name", name=name, time=0))
    if program is not None:
        track.append(mido.Message("program_change", channel=channel, program=program, time=0))
    events = []
    t = start
    for _ in range(count):
        t += rng.choice([0, 0, 12, 24, 48, 96])
        note = rng.randrange(30, 90)
        events.append((t, 1, mido.Message("note_on", channel=channel, note=note, velocity=rng.randrange(1, 128))))
        off = t + rng.choice([1, 24, 48, 200])
        if rng.random() < 0.5:
            events.append((off, 0, mido.Message("note_on", channel=channel, note=note, velocity=0)))
        else:
            events.append((off, 0, mido.Message("note_off", channel=channel, note=note, velocity=rng.randrange(128))))
        if rng.random() < 0.2:
            events.append((t + 5, 1, mido.Message("control_change", channel=channel, control=7, value=rng.randrange(128))))
        if rng.random() < 0.1:
            events.append((t + 3, 1, mido.Message("pitchwheel", channel=channel, pitch=rng.randrange(-8192, 8192))))
        if rng.random() < 0.05:
            events.append((t + 2, 1, mido.Message("aftertouch", channel=channel, value=rng.randrange(128))))
            events.append((t + 2, 1, mido.Message("polytouch", channel=channel, note=note, value=rng.randrange(128))))
    # Offs before ons at the same tick keep the same note from sounding twice.
    events.sort(key=lambda e: (e[0], e[1]))
    last = 0
    for t, _, msg in events:
        track.append(msg.copy(time=t - last))
        last = t
    return track


def with_tempi(track, rng, division, count):
    """Tempo changes spread over the track's time."""
    events = list(abs_events(track))
    end = events[-1][0] if events else division * 8
    changes = sorted(rng.randrange(0, end + 1) for _ in range(count))
    merged = [(t, 1, m) for t, m in events] + [(t, 0, mido.MetaMessage("set_tempo", tempo=rng.randrange(250000, 1500000))) for t in changes]
    merged.sort(key=lambda e: (e[0], e[1]))
    out = mido.MidiTrack()
    last = 0
    for t, _, msg in merged:
        out.append(msg.copy(time=t - last))
        last = t
    return out


def main():
    rng = random.Random(20261217)

    # Tempo changes, all kinds of channel events, drums.
    mf = mido.MidiFile(type=1, ticks_per_beat=192)
    mf.tracks.append(with_tempi(notes_track(rng, 0, 60, "lead"), rng, 192, 6))
    mf.tracks.append(notes_track(rng, 1, 60, "bass", program=33))
    mf.tracks.append(notes_track(rng, 9, 80, "drums"))
    convert("tempo changes", mf)

    # Long text events (far beyond a page), lyrics, markers and copyright.
    mf = mido.MidiFile(type=1, ticks_per_beat=96)
    meta = mido.MidiTrack()
    meta.append(mido.MetaMessage("copyright", text="(c) " + "x" * 700, time=0))
    meta.append(mido.MetaMessage("text", text="".join(rng.choice("abcdefgh ") for _ in range(5000)), time=10))
    meta.append(mido.MetaMessage("marker", text="B" * 130, time=96))
    meta.append(mido.MetaMessage("lyrics", text="la " * 50, time=96))
    mf.tracks.append(meta)
    mf.tracks.append(notes_track(rng, 2, 40, "piano"))
    convert("long text events", mf)

    # System exclusive messages of one-byte and multi-byte lengths.
    mf = mido.MidiFile(type=1, ticks_per_beat=120)
    sx = mido.MidiTrack()
    for i, n in enumerate([1, 5, 126, 127, 128, 300, 1000]):
        sx.append(mido.Message("sysex", data=[rng.randrange(128) for _ in range(n)], time=i * 30))
    mf.tracks.append(sx)
    mf.tracks.append(notes_track(rng, 3, 30))
    convert("system exclusive", mf)
    convert("system exclusive, smallest pages", mf, buf_sz=500)

    # Many tracks: two passes with the default buffer, several with a small one.
    mf = mido.MidiFile(type=1, ticks_per_beat=96)
    for i in range(600):
        mf.tracks.append(notes_track(rng, i % 16, 2, f"t{i}", start=rng.randrange(0, 96 * 100)))
    convert("600 tracks", mf)
    mf = mido.MidiFile(type=1, ticks_per_beat=96)
    for i in range(40):
        mf.tracks.append(notes_track(rng, i % 16, 8, f"t{i}", start=i * 100))
    convert("40 tracks, buffer 600", mf, buf_sz=600)

    # Random mixtures.
    for n in range(6):
        division = rng.choice([48, 96, 120, 192, 480])
        mf = mido.MidiFile(type=1, ticks_per_beat=division)
        for i in range(rng.randrange(1, 12)):
            track = notes_track(rng, rng.randrange(16), rng.randrange(0, 50), f"r{i}")
            if rng.random() < 0.3:
                track = with_tempi(track, rng, division, rng.randrange(1, 5))
            mf.tracks.append(track)
        convert(f"random {n} (division {division})", mf, buf_sz=rng.choice([None, 450, 1000, 65535]))

    if failures:
        print(f"{len(failures)} failure(s)")
        sys.exit(1)


main()
