#!/usr/bin/env bash
# The window shows what the headless machine renders: orlave-test-card is started in a real X
# window under Xvfb, a key is typed with xdotool, and the window, captured with
# ImageMagick's import, must equal the headless shot of the same screen pixel for pixel.
#
#   window_matches_headless.sh ORLAVE-DEMO OUTPUT-DIR
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail
# shellcheck source=window_support.sh
source "$(dirname "$0")/window_support.sh"

if [[ "${1:-}" == --inside-xvfb ]]; then
    demo=$2 work=$3 out=$4
    start_window_program "Orlave display test card" "$work/window.log" "$demo" --scale 1

    # The window draws within a frame of the key, but the X server may take a moment.
    matches() { window_matches "$window" "$work/window.png" "$1" 0 "$out"; }
    matches "$work/shots/0001.png"
    type_key "$window" x
    matches "$work/shots/0002.png"
    type_last_key "$window" Escape
    expect_exit_status orlave-test-card 0 "$work/window.log"
    echo "window and headless render agree"
    exit 0
fi

demo=$1 out=$2
require_window_tools xdotool import compare

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The headless render: 0001 before the key, 0002 after it (the script then runs out: 3).
status=0
"$demo" --headless --keys "x" --shots "$work/shots" 2>/dev/null || status=$?
[[ $status == 3 ]] || { echo "headless orlave-test-card ended with status $status, not 3"; exit 1; }

mkdir -p "$out"
run_in_xvfb "$0" --inside-xvfb "$demo" "$work" "$out"
