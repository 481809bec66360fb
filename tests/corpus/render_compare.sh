#!/bin/sh
# Renders one corpus song with vantel and with the reference player and compares the two.
# Usage: render_compare.sh VANTEL COMPARE SONG [vantel options...]
# Exits 77 (skipped) when the song, the reference player or numpy is not there.
set -u
vantel=$1 compare=$2 song=$3
shift 3
[ -f "$song" ] || { echo "no corpus song $song: skipped"; exit 77; }
# Debian's interpreter, which carries python3-numpy; another python3 earlier on the path may not.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
command -v openmpt123 >/dev/null 2>&1 || { echo "openmpt123 is not installed: skipped"; exit 77; }
"$py" -c "import numpy" 2>/dev/null || { echo "python3-numpy is not installed: skipped"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
name=$(basename "$song")
# The reference player writes its render beside its input: it gets a copy, the corpus stays as it is.
cp "$song" "$work/$name" && chmod u+w "$work/$name"
openmpt123 --render --samplerate 44100 --end-time 30 "$work/$name" </dev/null >"$work/openmpt.log" 2>&1 ||
    { cat "$work/openmpt.log"; exit 1; }
"$vantel" --app-dir "$work/app" --import "$song" --render "$work/ours.wav:30" "$@" </dev/null >"$work/vantel.log" 2>&1
status=$?
if [ $status -ne 0 ]; then cat "$work/vantel.log"; echo "vantel exited $status"; exit 1; fi
grep -q "Imported tracker file along the .* axis: [0-9]* sequencers" "$work/vantel.log" ||
    { cat "$work/vantel.log"; echo "no import line logged"; exit 1; }
# With --extract the re-cut says what it did, or why it left the song as it was.
for option in "$@"; do
    [ "$option" = "--extract" ] || continue
    grep -Eq "vantel::messages.*( became .* taken out|re-cut|Point at a row|plays a different song|holds no song yet|songs of different formats|level of its own|no sample to move|keymapped instrument|carry envelopes|More tracks than rows)" \
        "$work/vantel.log" || { cat "$work/vantel.log"; echo "no re-cut line logged"; exit 1; }
done
line=$("$py" "$compare" "$work/ours.wav" "$work/$name.wav") || exit 1
echo "$name: $line"
corr=$(echo "$line" | sed -n 's/.*env_corr=\([-0-9.naN]*\).*/\1/p')
"$py" -c "import sys; c=float(sys.argv[1]); sys.exit(0 if c >= 0.95 else 1)" "$corr" ||
    { echo "env_corr $corr is below 0.95"; exit 1; }
