#!/usr/bin/env bash
# The catalogue in a real window looks as it does headless: orlave is run on the demo
# catalogue under Xvfb, keys are typed with xdotool (PgDn, 1, a key, Esc, a key), and after
# each the window, captured with ImageMagick's import, must equal the headless shot of the
# same screen. The text-mode order form is shown stretched to 4:3 in the window, so it is
# compared with the headless shot stretched the same way, allowing for rounding at the
# row seams.
#
#   window_tour.sh ORLAVE CATALOGUE-DIR OUTPUT-DIR
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail
# shellcheck source=../e2e/window_support.sh
source "$(dirname "$0")/../e2e/window_support.sh"

if [[ "${1:-}" == --inside-xvfb ]]; then
    orlave=$2 work=$3 out=$4
    cd "$work/window"
    start_window_program "Orlave" "$work/window.log" "$orlave" --scale 1 --mute

    # Waits until the window shows the headless shot $1, within $2 differing pixels.
    matches() { window_matches "$window" "$work/capture.png" "$1" "${2:-0}" "$out"; }
    shots=$work/headless/shots
    matches "$shots/0001.png"              # the introduction, after the cover's pause
    type_key "$window" x
    matches "$shots/0002.png"              # page 1 with its counter
    type_key "$window" Next
    matches "$shots/0003.png"              # page 2
    type_key "$window" 1
    matches "$shots/0004.png"              # item 1's details
    type_key "$window" x
    matches "$shots/0005.png"              # page 2 again
    type_key "$window" Escape
    convert "$shots/0006.png" -sample '640x480!' "$work/form-4x3.png"
    matches "$work/form-4x3.png" 6000      # the order form, stretched to 4:3
    type_last_key "$window" x
    expect_exit_status orlave 0 "$work/window.log"
    echo "window and headless shots agree"
    exit 0
fi

orlave=$(realpath "$1") catalogue=$(realpath "$2") out=$3
require_window_tools xdotool import compare convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_run_folders "$work" "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT"
status=0
(cd "$work/headless" && "$orlave" --headless --mute --keys "x PgDn 1 x Esc x" --shots shots) \
    2>/dev/null || status=$?
[[ $status == 0 ]] || { echo "headless orlave ended with status $status, not 0"; exit 1; }

mkdir -p "$out"
run_in_xvfb "$0" --inside-xvfb "$orlave" "$work" "$out"
