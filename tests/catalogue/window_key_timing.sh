#!/usr/bin/env bash
# Keys typed before a pause do not end it, in the real window as headless. With the picture
# library missing, orlave waits at the missing-file notice; it is stopped, two keys are
# typed into its window, and it goes on: the first ends the notice, the second is still
# queued when the pause after the library's message begins, so the pause runs its two
# seconds before the cover's screen ("PROBLEM  OPENING page..." in its frame) appears.
# Each screen is waited for until it equals the headless shot of it; the only measure of
# time is that lower bound, which a loaded machine can only lengthen.
#
#   window_key_timing.sh ORLAVE CATALOGUE-DIR OUTPUT-DIR
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail
# shellcheck disable=SC1091 # the shared window test support, beside the e2e tests
source "$(dirname "$0")/../e2e/window_support.sh"

if [[ "${1:-}" == --inside-xvfb ]]; then
    orlave=$2 work=$3 out=$4
    cd "$work/window"
    start_window_program "Orlave" "$work/window.log" "$orlave" --scale 1 --mute
    matches() { window_matches "$window" "$work/capture.png" "$1" 0 "$out"; }
    shots=$work/headless/shots

    matches "$shots/0001.png" # the missing-file notice, waiting for a key
    kill -STOP "$pid"
    # Both keys wait in the stopped program's connection: the window name asked for last
    # comes back only after the X server has sent the keys on.
    xdotool key --window "$window" x y getwindowname "$window" >/dev/null
    start=$(date +%s%N)
    kill -CONT "$pid"
    matches "$shots/0002.png" # the cover's screen, after the library's message and pause
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
    ((elapsed_ms >= 1900)) || {
        echo "the cover's screen came after $elapsed_ms ms: the key typed before the pause ended it"
        exit 1
    }
    # The cover's own pause follows, which nothing on the screen marks the end of: the test
    # ends here.
    kill "$pid"
    echo "the pause ran its length: the cover's screen came after $elapsed_ms ms"
    exit 0
fi

orlave=$(realpath "$1") catalogue=$(realpath "$2") out=$3
require_window_tools xdotool import compare

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_run_folders "$work" "$catalogue/ORLAVE.CAT" # no picture library
status=0
# The script runs out (status 3) at the cover, which waits for a key after its pause.
(cd "$work/headless" && "$orlave" --headless --mute --keys "x @+0t y" --shots shots) \
    2>/dev/null || status=$?
[[ $status == 3 ]] || { echo "headless orlave ended with status $status, not 3"; exit 1; }
if ! grep -A1 "pause 36 ticks" "$work/headless/shots/events.txt" | grep -q "pause over"; then
    echo "headless: the pause after the library's message did not run its length"
    exit 1
fi

mkdir -p "$out"
run_in_xvfb "$0" --inside-xvfb "$orlave" "$work" "$out"
