#!/usr/bin/env python3
"""scripts/check-wav against renders made to fail it: a silent one, a constant (DC) one and a tone
an octave too high are each refused with a sentence; the tone the default patch plays passes, and
a song's render is held only to sounding."""
import math
import os
import struct
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-wav")
RATE, SECONDS = 44100, 2


def wav(path, sample):
    frames = RATE * SECONDS
    data = b"".join(struct.pack("<ff", sample(i), sample(i)) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def tone(hz, level):
    return lambda i: level * math.sin(2 * math.pi * hz * i / RATE)


def check(path, *extra):
    run = subprocess.run([sys.executable, CHECK, path, str(SECONDS), *extra], capture_output=True, text=True)
    return run.returncode, run.stdout.strip()


def main():
    failures = []
    default = ("--tone", "220", "--peak", "0.5")
    with tempfile.TemporaryDirectory() as folder:
        files = {
            "silent": lambda i: 0.0,
            "dc": lambda i: 0.25,
            "440": tone(440, 0.5),
            "220": tone(220, 0.5),
            "221.5": tone(221.5, 0.5),
            "220-loud": tone(220, 0.52),
        }
        for name, sample in files.items():
            wav(os.path.join(folder, name + ".wav"), sample)
        cases = [
            # file, arguments, passes, what the refusal says
            ("silent", default, False, "is silent"),
            ("dc", default, False, "holds one constant value"),
            ("440", default, False, "is strongest at 440.0 Hz, not within 1 Hz of 220 Hz"),
            ("221.5", default, False, "not within 1 Hz of 220 Hz"),
            ("220-loud", default, False, "peaks at 0.5200, not within 1 % of 0.5"),
            ("220", default, True, "strongest at 220.00 Hz"),
            ("silent", (), False, "is silent"),
            ("dc", (), False, "holds one constant value"),
            ("440", (), True, "peak 0.500"),
        ]
        for name, extra, passes, said in cases:
            status, out = check(os.path.join(folder, name + ".wav"), *extra)
            # One line naming the file, then what is wrong with it.
            one_sentence = "\n" not in out and out.startswith(f"check-wav: {folder}/{name}.wav: ")
            if (status == 0) != passes or said not in out or not one_sentence:
                failures.append(f"{name} {' '.join(extra)}: status {status}, said {out!r}")
    for f in failures:
        print("FAILED:", f)
    sys.exit(1 if failures else 0)


main()
