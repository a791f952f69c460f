#!/usr/bin/env bash
# qpx view in a real window under Xvfb shows what it shows headless: the demo library's
# first picture, the next one after PgDn, and Esc ends it with status 0.
#
#   window_view.sh QPX LIBRARY OUTPUT-DIR
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail
# shellcheck source=../e2e/window_support.sh
source "$(dirname "$0")/../e2e/window_support.sh"

if [[ "${1:-}" == --inside-xvfb ]]; then
    qpx=$2 work=$3 out=$4
    start_window_program "qpx view" "$work/window.log" "$qpx" view "$work/ORLAVE.QPL" --scale 1 --mute
    window_matches "$window" "$work/capture.png" "$work/shots/0001.png" 0 "$out"
    type_key "$window" Next
    window_matches "$window" "$work/capture.png" "$work/shots/0002.png" 0 "$out"
    type_last_key "$window" Escape
    expect_exit_status "qpx view" 0 "$work/window.log"
    echo "the window showed both pictures as headless did, and Esc ended it"
    exit 0
fi

qpx=$(realpath "$1") library=$(realpath "$2") out=$3
require_window_tools xdotool import compare
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$library" "$work/ORLAVE.QPL"
# 0001 is the first picture, 0002 the second, 0003 the end.
"$qpx" view "$work/ORLAVE.QPL" --headless --mute --keys "PgDn Esc" --shots "$work/shots"
mkdir -p "$out"
run_in_xvfb "$0" --inside-xvfb "$qpx" "$work" "$out"
