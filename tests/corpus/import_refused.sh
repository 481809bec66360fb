#!/bin/sh
# Imports a song that its reader refuses: vantel must exit 1 with the reader's message on stderr
# and write no render.
# Usage: import_refused.sh VANTEL SONG MESSAGE
set -u
vantel=$1 song=$2 message=$3
[ -f "$song" ] || { echo "no corpus song $song: skipped"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$vantel" --app-dir "$work/app" --import "$song" --render "$work/ours.wav:30" </dev/null >"$work/out.log" 2>"$work/err.log"
status=$?
cat "$work/out.log" "$work/err.log"
[ $status -eq 1 ] || { echo "vantel exited $status, not 1"; exit 1; }
grep -qxF "$message" "$work/err.log" || { echo "stderr does not hold the line: $message"; exit 1; }
[ ! -e "$work/ours.wav" ] || { echo "a render was written"; exit 1; }
