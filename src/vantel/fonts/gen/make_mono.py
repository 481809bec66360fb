#!/usr/bin/env python3
"""Turns the monospaced family's four web fonts (from its npm tarball) into TrueType faces
subset to Latin, punctuation, arrows and box drawing, keeping layout features and hinting.
Each face must pass the grid check (font_check); when one does not, the ligature features are
dropped one after another until it does, and the dropped ones are recorded in dropped.txt."""
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

WEIGHTS = [200, 300, 400, 500]
UNICODES = "U+0020-007E,U+00A0-00FF,U+2010-2027,U+2030-205E,U+2190-21FF,U+2500-257F"
DROPPABLE = ["calt", "liga", "dlig", "rlig", "ccmp"]


def make(src, out, dropped):
    args = ["pyftsubset", str(src), f"--output-file={out}", "--flavor=", f"--unicodes={UNICODES}", "--hinting",
            "--notdef-outline", "--name-IDs=*", "--name-languages=*"]
    args.append("--layout-features=*")
    if dropped:
        args.append("--layout-features-=" + ",".join(dropped))
    subprocess.run(args, check=True)


def main():
    tarball, check, outdir = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    outdir.mkdir(parents=True, exist_ok=True)
    record = []
    with tempfile.TemporaryDirectory() as tmp, tarfile.open(tarball) as tar:
        for w in WEIGHTS:
            name = f"package/files/iosevka-latin-{w}-normal.woff2"
            src = Path(tmp) / f"{w}.woff2"
            src.write_bytes(tar.extractfile(name).read())
            out = outdir / f"Iosevka-{w}.ttf"
            dropped = []
            while True:
                make(src, out, dropped)
                res = subprocess.run([check, str(out)], capture_output=True, text=True)
                if res.returncode == 0:
                    break
                if res.returncode != 1 or len(dropped) == len(DROPPABLE):
                    sys.exit(f"Iosevka {w} fails the grid check:\n{res.stdout}{res.stderr}")
                dropped.append(DROPPABLE[len(dropped)])
            record.append(f"{w}: {' '.join(dropped) if dropped else 'none'}")
    (outdir / "dropped.txt").write_text("features dropped for the grid check\n" + "\n".join(record) + "\n")


main()
