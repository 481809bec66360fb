#!/usr/bin/env bash
# What a window left alone costs the processor: the built program under Xvfb (Mesa's software
# OpenGL), the pointer still, the patch playing into SDL's dummy audio driver. After a settle it
# reads the process's processor time (all its threads, user and system) from /proc twice and
# prints the processor seconds used per second between them.
#
#   bench/window-idle.sh [--panels N] [--settle S] [--measure S] [PROGRAM]
#
# PROGRAM defaults to build/test/src/vantel/vantel. Without --panels the program opens its
# default patch; with it, a generated patch of N sine panels on a grid, each corded into one of a
# row of VCAs (about N / 20 of them), all at its default zoom.
set -euo pipefail

panels=0
settle=5
measure=10
program=
while [ $# -gt 0 ]; do
    case "$1" in
        --panels) panels="$2"; shift 2 ;;
        --settle) settle="$2"; shift 2 ;;
        --measure) measure="$2"; shift 2 ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        *) program="$1"; shift ;;
    esac
done
here="$(cd "$(dirname "$0")/.." && pwd)"
program="${program:-$here/build/test/src/vantel/vantel}"
if [ ! -x "$program" ]; then
    echo "window-idle: no program at $program (build the vantel target first)" >&2
    exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vantel-window-idle.XXXXXX")"
trap 'rm -rf "$work"' EXIT
args=(--app-dir "$work/app")
if [ "$panels" -gt 0 ]; then
    python3 - "$panels" > "$work/panels.vntl" <<'PY'
import sys
n = int(sys.argv[1])
per = 19
vcas = max(1, (n + per) // (per + 1))
sines = max(0, n - vcas)
mods = []
def ref(mid, port):
    return f"(module_id: ({mid}), port_idx: ({port}, ()))"
for v in range(vcas):
    vid = v + 1
    fed = [vcas + 1 + s for s in range(sines) if s % vcas == v]
    ins = "".join(f"(src: {ref(s, 0)}, coef: 1.0)," for s in fed)
    mods.append(f"""(module_state: (discriminant: Vca, state: "(gain:1.0,combine:Multiply)",
        cordman: (module_id: ({vid}), inputs: [[], [{ins}]], outputs: [[]])),
        panel_position: (x: {4 * v}, y: 0), port_flow: Forward, slot_config: None),""")
for s in range(sines):
    sid = vcas + 1 + s
    mods.append(f"""(module_state: (discriminant: Sin, state: "()",
        cordman: (module_id: ({sid}), inputs: [], outputs: [[{ref(1 + s % vcas, 1)},]])),
        panel_position: (x: {4 * (s % 20)}, y: {4 + 4 * (s // 20)}), port_flow: Forward, slot_config: None),""")
print("(modules: [" + "\n".join(mods) + """], scale: None, view: None, voice_holds: [], voice_hold_links: [],
    song_data: [], song_data_links: [], sample_entries: [], teleports: [])""")
PY
    args+=("$work/panels.vntl")
fi

run() {
    SDL_AUDIODRIVER=dummy "$program" "${args[@]}" > "$work/out.log" 2>&1 &
    local pid=$!
    cpu() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
    sleep "$settle"
    if ! kill -0 "$pid" 2> /dev/null; then
        echo "window-idle: the program ended during the settle:" >&2
        cat "$work/out.log" >&2
        exit 1
    fi
    local t0 c0 t1 c1
    t0=$(date +%s.%N); c0=$(cpu)
    sleep "$measure"
    t1=$(date +%s.%N); c1=$(cpu)
    local threads
    threads=$(ls "/proc/$pid/task" | wc -l)
    kill -TERM "$pid"
    wait "$pid" 2> /dev/null || true
    awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" -v p="$panels" -v th="$threads" \
        'BEGIN { printf "panels %s  threads %d  cpu_s_per_s %.4f\n", (p > 0 ? p : "default"), th, (c1 - c0) / hz / (t1 - t0) }'
}

if [ -n "${DISPLAY:-}" ] && [ -n "${WINDOW_IDLE_IN_XVFB:-}" ]; then
    run
else
    WINDOW_IDLE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --panels "$panels" --settle "$settle" \
        --measure "$measure" "$program"
fi
