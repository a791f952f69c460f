#!/usr/bin/env bash
# The catalogue in a window under Xvfb, with each of SDL's two renderers: the time from
# starting orlave to its first frame presented (the program writes that moment into the new
# file ORLAVE_FIRST_FRAME_STAMP names: a hook that only the benchmark build, build/bench,
# compiles in), and the memory and threads it holds once it waits at the introduction. Five runs each; medians. Goals for the default (software): first
# frame within 50 ms, at most 30 MB resident.
#
# Xvfb runs with -noreset, as a desktop's X server does in effect (it always has other
# clients): by default Xvfb resets itself when its last client goes, and each run here is
# its only client, so without it every run but the first would wait for that reset (about
# 20 ms) before its connection is taken.
#
#   bench/window-start.sh [ORLAVE] [CATALOGUE_FOLDER]
set -euo pipefail

if [[ "${1:-}" == --inside-xvfb ]]; then
    orlave=$2 run=$3
    cd "$run"
    missed=0
    for renderer in software gpu; do
        starts=() rss=() threads=()
        for _ in 1 2 3 4 5; do
            rm -f "$run/stamp"
            begin=$(date +%s%N)
            ORLAVE_FIRST_FRAME_STAMP=$run/stamp "$orlave" --mute --scale 1 --renderer "$renderer" \
                >"$run/window.log" 2>&1 &
            pid=$!
            for _ in $(seq 1000); do [[ -s "$run/stamp" ]] && break; sleep 0.01; done
            [[ -s "$run/stamp" ]] || { echo "window-start: no frame with --renderer $renderer"; cat "$run/window.log"; kill "$pid"; exit 2; }
            starts+=($(( ($(cat "$run/stamp") - begin) / 1000 )))
            sleep 4 # the cover's pause; then it waits at the introduction
            rss+=("$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")")
            threads+=("$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")")
            kill "$pid"
            wait "$pid" 2>/dev/null || true
        done
        median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
        first_us=$(median "${starts[@]}")
        rss_kb=$(median "${rss[@]}")
        first_ms=$(awk -v u="$first_us" 'BEGIN { printf "%.1f", u / 1000 }')
        echo "window-start: --renderer $renderer: first frame after ${first_ms} ms," \
             "$((rss_kb / 1024)) MB resident in $(median "${threads[@]}") threads"
        if [[ $renderer == software ]]; then
            awk -v m="$first_ms" -v r="$rss_kb" 'BEGIN { exit !(m <= 50 && r <= 30 * 1024) }' || missed=1
        fi
    done
    [[ $missed -eq 0 ]] || { echo "window-start: GOAL MISSED (software: 50 ms, 30 MB)"; exit 1; }
    exit 0
fi

orlave=${1:-build/bench/orlave/viewer/orlave}
catalogue=${2:-build/bench/catalogue}
for need in "$orlave" "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT"; do
    [[ -e "$need" ]] || { echo "window-start: $need is missing (run make bench)" >&2; exit 2; }
done
# The hook lives in the window backend, in the program that opens the window: orlave's
# windowed twin, in lib/orlave below the folder above orlave's own, or orlave itself where it
# is not linked whole.
windowed=$(dirname "$orlave")/../lib/orlave/orlave-windowed
[[ -x "$windowed" ]] || windowed=$orlave
grep -qF ORLAVE_FIRST_FRAME_STAMP "$windowed" 2>/dev/null ||
    { echo "window-start: $windowed has no first-frame stamp: build it as make bench does (cmake -S bench)" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "window-start: xvfb-run is missing: run scripts/install-deps --test" >&2; exit 2; }
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT" "$run/"
orlave=$(cd "$(dirname "$orlave")" && pwd)/$(basename "$orlave")
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" --inside-xvfb "$orlave" "$run"
