#!/usr/bin/env python3
"""Synthesises the game's music loops, jingles and effect sounds as small mono WAV files.

Everything is made from sine and triangle tones with envelopes and seeded noise, so the same
command always writes the same bytes and nothing is downloaded.

    sound_gen.py OUT_DIR            write every file under OUT_DIR
    sound_gen.py --check OUT_DIR    exit 1 when a file under OUT_DIR differs from what would be made
"""
import io
import math
import random
import struct
import sys
import wave
from pathlib import Path

MUSIC_RATE = 11025  # melodies sit well below 4 kHz; this keeps a loop near 200 KB
EFFECT_RATE = 22050  # clicks and blasts need the highs

# Semitone offsets from A4 (440 Hz); None is a rest.
def note(n):
    return 440.0 * 2.0 ** (n / 12.0)


def env(i, n, attack, release):
    """Linear attack, exponential-ish release: no clicks at either end."""
    a = int(attack * n)
    r = int(release * n)
    if i < a:
        return i / max(a, 1)
    if i > n - r:
        return max(0.0, (n - i) / max(r, 1)) ** 1.5
    return 1.0


def tone(freq, seconds, rate, shape="sine", vol=1.0, attack=0.02, release=0.3, vibrato=0.0):
    n = int(seconds * rate)
    out = []
    phase = 0.0
    for i in range(n):
        f = freq * (1.0 + vibrato * math.sin(2 * math.pi * 5.0 * i / rate))
        phase += f / rate
        p = phase % 1.0
        if shape == "sine":
            s = math.sin(2 * math.pi * p)
        elif shape == "tri":
            s = 4.0 * abs(p - 0.5) - 1.0
        elif shape == "square":
            s = 0.6 if p < 0.5 else -0.6
        else:  # soft organ: fundamental and two quiet harmonics
            s = (math.sin(2 * math.pi * p) + 0.3 * math.sin(4 * math.pi * p)
                 + 0.15 * math.sin(6 * math.pi * p)) / 1.45
        out.append(s * vol * env(i, n, attack, release))
    return out


def noise(seconds, rate, rnd, vol=1.0, decay=6.0, lowpass=0.2):
    """Filtered noise with an exponential decay: blasts, whooshes, drum hits."""
    n = int(seconds * rate)
    out = []
    y = 0.0
    for i in range(n):
        y += lowpass * (rnd.uniform(-1, 1) - y)
        out.append(y * vol * math.exp(-decay * i / rate) * min(1.0, i / (0.002 * rate + 1)))
    return out


def mix_into(buf, part, start):
    end = start + len(part)
    if end > len(buf):
        buf.extend([0.0] * (end - len(buf)))
    for i, s in enumerate(part):
        buf[start + i] += s


def normalise(buf, peak=0.8):
    m = max((abs(s) for s in buf), default=0.0)
    if m <= 0:
        return buf
    return [s * peak / m for s in buf]


def wav_bytes(samples, rate):
    data = bytearray()
    for s in samples:
        v = int(round(max(-1.0, min(1.0, s)) * 32767))
        data += struct.pack("<h", v)
    b = io.BytesIO()
    with wave.open(b, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))
    return b.getvalue()


# ---------------------------------------------------------------- music

def song(melody, bass, bpm, lead="organ", drums=True, seed=1, bars_len=None):
    """melody and bass: lists of (semitone or None, beats). Loops cleanly: every voice ends
    its release inside the loop and the loop length is a whole number of beats."""
    rate = MUSIC_RATE
    beat = 60.0 / bpm
    total_beats = sum(b for _, b in melody)
    n_total = int(round(total_beats * beat * rate))
    buf = [0.0] * n_total
    rnd = random.Random(seed)
    t = 0.0
    for n, b in melody:
        if n is not None:
            mix_into(buf, tone(note(n), b * beat * 0.95, rate, lead, 0.45, 0.03, 0.4, 0.004),
                     int(t * beat * rate))
        t += b
    t = 0.0
    for n, b in bass:
        if n is not None:
            mix_into(buf, tone(note(n - 24), b * beat * 0.9, rate, "tri", 0.35, 0.01, 0.3),
                     int(t * beat * rate))
        t += b
    if drums:
        kick = [s * 0.5 for s in tone(55.0, 0.18, rate, "sine", 1.0, 0.002, 0.9)]
        for k in range(int(total_beats)):
            mix_into(buf, kick, int(k * beat * rate))
            if k % 2 == 1:
                mix_into(buf, noise(0.12, rate, rnd, 0.25, 30.0, 0.5), int(k * beat * rate))
    return normalise(buf[:n_total], 0.7)


# A minor / Persian-flavoured phrases (the augmented second of the harmonic minor).
A, B, C, D, E, F, G, Gs = 0, 2, 3, 5, 7, 8, 10, 11

MUSIC = {
    "menu_theme": dict(
        melody=[(E, 1), (F, 0.5), (E, 0.5), (D, 1), (C, 1), (B, 1), (C, 0.5), (D, 0.5), (E, 2),
                (A + 12, 1), (Gs, 1), (F, 1), (E, 1), (D, 1), (C, 1), (B, 1), (A, 1)],
        bass=[(A, 4), (D, 4), (F, 4), (E, 4)], bpm=84, lead="sine", drums=False, seed=11),
    "first_line": dict(
        melody=[(A, 0.5), (C, 0.5), (E, 1), (D, 0.5), (C, 0.5), (B, 1), (C, 0.5), (D, 0.5), (E, 1),
                (F, 0.5), (E, 0.5), (D, 1), (E, 0.5), (F, 0.5), (Gs, 1), (A + 12, 2),
                (Gs, 0.5), (F, 0.5), (E, 1), (D, 1), (B, 1)],
        bass=[(A, 2), (A, 2), (F, 2), (G, 2), (D, 2), (E, 2), (A, 2), (E, 2)],
        bpm=112, seed=12),
    "iron_march": dict(
        melody=[(A, 1), (A, 0.5), (B, 0.5), (C, 1), (A, 1), (E, 1.5), (D, 0.5), (C, 1), (B, 1),
                (C, 1), (C, 0.5), (D, 0.5), (E, 1), (C, 1), (B, 1.5), (Gs - 12, 0.5), (A, 2)],
        bass=[(A, 1), (E, 1), (A, 1), (E, 1), (C, 1), (G, 1), (E, 1), (B, 1),
              (F, 1), (C, 1), (D, 1), (A, 1), (E, 1), (B, 1), (A, 2)],
        bpm=120, lead="square", seed=13),
    "dark_watch": dict(
        melody=[(A, 2), (C, 1), (B, 1), (Gs - 12, 2), (A, 2), (F, 2), (E, 1), (D, 1), (C, 2), (B, 2)],
        bass=[(A, 4), (F, 4), (D, 4), (E, 4)], bpm=76, lead="sine", drums=True, seed=14),
    "last_stand": dict(
        melody=[(E, 0.5), (E, 0.5), (F, 0.5), (E, 0.5), (D, 0.5), (C, 0.5), (B, 0.5), (C, 0.5),
                (D, 0.5), (D, 0.5), (E, 0.5), (D, 0.5), (C, 0.5), (B, 0.5), (A, 1),
                (A + 12, 0.5), (Gs, 0.5), (F, 0.5), (E, 0.5), (F, 0.5), (E, 0.5), (D, 0.5), (C, 0.5),
                (B, 0.5), (C, 0.5), (D, 0.5), (B, 0.5), (A, 2)],
        bass=[(A, 1), (A, 1), (E, 1), (E, 1), (D, 1), (D, 1), (A, 1), (A, 1),
              (F, 1), (F, 1), (C, 1), (C, 1), (E, 1), (E, 1), (A, 2)],
        bpm=138, seed=15),
}


# ---------------------------------------------------------------- jingles and effects

def phrase(notes, beat, shape, rate, vol=0.5):
    buf = []
    t = 0
    for n, b in notes:
        if n is not None:
            mix_into(buf, tone(note(n), b * beat * 1.2, rate, shape, vol, 0.01, 0.5), t)
        t += int(b * beat * rate)
    return buf


def warning(rate):
    """Two-tone alarm, four times: loud enough to cut through the music it replaces."""
    buf = []
    for k in range(4):
        mix_into(buf, tone(note(7 + 12), 0.22, rate, "tri", 0.6, 0.01, 0.2), int(k * 0.5 * rate))
        mix_into(buf, tone(note(2 + 12), 0.22, rate, "tri", 0.6, 0.01, 0.2), int((k * 0.5 + 0.25) * rate))
    return normalise(buf, 0.8)


def win(rate):
    buf = phrase([(C, 0.5), (E, 0.5), (G, 0.5), (C + 12, 1.5)], 0.16, "organ", rate)
    mix_into(buf, phrase([(C - 12, 1), (G - 12, 2)], 0.16, "tri", rate, 0.4), 0)
    return normalise(buf, 0.8)


def lose(rate):
    buf = phrase([(E, 0.75), (D, 0.75), (C, 0.75), (B - 12, 2.5)], 0.22, "sine", rate)
    mix_into(buf, phrase([(A - 24, 4.75)], 0.22, "tri", rate, 0.4), 0)
    return normalise(buf, 0.75)


def launch(rate, rnd):
    """A rising whoosh: noise that brightens, under a short upward sweep."""
    n = int(0.55 * rate)
    buf = []
    y = 0.0
    phase = 0.0
    for i in range(n):
        x = i / n
        lp = 0.05 + 0.4 * x
        y += lp * (rnd.uniform(-1, 1) - y)
        phase += (200 + 600 * x) / rate
        s = y * 0.8 + 0.15 * math.sin(2 * math.pi * phase)
        buf.append(s * min(1.0, x * 20) * (1 - x) ** 0.7)
    return normalise(buf, 0.7)


def explosion(rate, rnd):
    buf = noise(0.9, rate, rnd, 1.0, 5.0, 0.08)
    mix_into(buf, tone(48.0, 0.5, rate, "sine", 0.9, 0.002, 0.9), 0)
    return normalise(buf, 0.85)


def shootdown(rate, rnd):
    """A sharp crack, then a falling tone: an interceptor hit."""
    buf = noise(0.25, rate, rnd, 1.0, 18.0, 0.5)
    n = int(0.4 * rate)
    phase = 0.0
    sweep = []
    for i in range(n):
        phase += (900 - 700 * i / n) / rate
        sweep.append(0.35 * math.sin(2 * math.pi * phase) * (1 - i / n))
    mix_into(buf, sweep, int(0.03 * rate))
    return normalise(buf, 0.75)


def click(rate):
    buf = tone(1800.0, 0.035, rate, "sine", 0.7, 0.01, 0.8)
    mix_into(buf, tone(900.0, 0.05, rate, "sine", 0.4, 0.01, 0.8), 0)
    return normalise(buf, 0.6)


def build_all():
    """Relative path -> WAV bytes."""
    files = {}
    for name, spec in MUSIC.items():
        files[f"music/{name}.wav"] = wav_bytes(song(**spec), MUSIC_RATE)
    r = EFFECT_RATE
    files["sound30.wav"] = wav_bytes(warning(r), r)
    files["win.wav"] = wav_bytes(win(r), r)
    files["loose.wav"] = wav_bytes(lose(r), r)
    files["launch.wav"] = wav_bytes(launch(r, random.Random(21)), r)
    files["explosion.wav"] = wav_bytes(explosion(r, random.Random(22)), r)
    files["shootdown.wav"] = wav_bytes(shootdown(r, random.Random(23)), r)
    files["click.wav"] = wav_bytes(click(r), r)
    return files


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(args[0])
    stale = []
    for rel, data in build_all().items():
        path = out / rel
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(rel)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if stale:
        print("out of date (run tools/sound_gen/sound_gen.py content/sound): " + ", ".join(stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
