#!/usr/bin/env bash
# The CPU time the catalogue uses while it waits for a key in a real window: orlave is
# started on the demo catalogue under Xvfb, left at the introduction (after the cover's
# three-second pause), and its user and system time over 10 seconds of waiting are read
# from /proc. The goal is under 2% of one core.
#
#   bench/window-wait-cpu.sh [ORLAVE] [CATALOGUE_FOLDER] [SECONDS]
set -euo pipefail

if [[ "${1:-}" == --inside-xvfb ]]; then
    orlave=$2 run=$3 seconds=$4
    cd "$run"
    "$orlave" --mute --scale 1 >"$run/window.log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    window=$(timeout 20 xdotool search --sync --name "Orlave" | head -n 1)
    [[ -n "$window" ]] || { echo "window-wait-cpu: no window appeared"; cat "$run/window.log"; exit 2; }
    sleep 4 # the cover's pause, then the introduction waits for a key
    cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    kill -0 "$pid" 2>/dev/null || { echo "window-wait-cpu: orlave ended early"; cat "$run/window.log"; exit 2; }
    hz=$(getconf CLK_TCK)
    percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
    echo "window-wait-cpu: $((after - before)) ticks of $hz/s in ${seconds} s of waiting: ${percent}% of one core (goal: under 2%)"
    rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
    echo "window-wait-cpu: the waiting window holds $((rss_kb / 1024)) MB resident in $threads threads (goal: at most 30 MB)"
    awk -v p="$percent" 'BEGIN { exit !(p < 2) }' || { echo "window-wait-cpu: GOAL MISSED"; exit 1; }
    exit 0
fi

orlave=${1:-build/bench/orlave/viewer/orlave}
catalogue=${2:-build/bench/catalogue}
seconds=${3:-10}
for need in "$orlave" "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT"; do
    [[ -e "$need" ]] || { echo "window-wait-cpu: $need is missing (run make bench)" >&2; exit 2; }
done
for tool in xvfb-run Xvfb xdotool xauth; do
    command -v "$tool" >/dev/null || { echo "window-wait-cpu: $tool is missing: run scripts/install-deps --test" >&2; exit 2; }
done
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT" "$run/"
orlave=$(cd "$(dirname "$orlave")" && pwd)/$(basename "$orlave")
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-xvfb "$orlave" "$run" "$seconds"
