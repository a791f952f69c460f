#!/usr/bin/env bash
# A run that cannot have its parcel buffer ends in the window as it does headless: orlave is
# run on the demo catalogue with too little DOS memory under Xvfb; the window must show the
# headless shot of "Unable to allocate .QPX parcel buffer", stay open until a key is typed,
# and the program must then end with status 7, the message also on its standard error.
#
#   window_fatal_end.sh ORLAVE CATALOGUE-DIR OUTPUT-DIR
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail
# shellcheck source=../e2e/window_support.sh
source "$(dirname "$0")/../e2e/window_support.sh"

readonly message="Unable to allocate .QPX parcel buffer"

if [[ "${1:-}" == --inside-xvfb ]]; then
    orlave=$2 work=$3 out=$4
    cd "$work/window"
    start_window_program "Orlave" "$work/window.log" "$orlave" --scale 1 --mute --dos-memory 31

    window_matches "$window" "$work/capture.png" "$work/headless/shots/0001.png" 0 "$out"
    kill -0 "$pid" 2>/dev/null ||
        { echo "orlave ended before a key was typed"; cat "$work/window.log"; exit 1; }
    # A key typed in the short delay before the key is awaited is dropped, so when the
    # program has not ended a few seconds after a key, the key is typed again; not sooner,
    # so that no key comes while the window closes.
    deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
        type_last_key "$window" x
        retry=$((SECONDS + 3))
        while kill -0 "$pid" 2>/dev/null && ((SECONDS < retry)); do
            sleep 0.05
        done
    done
    expect_exit_status orlave 7 "$work/window.log"
    grep -qxF "$message" "$work/window.log" ||
        { echo "standard error lacks the message:"; cat "$work/window.log"; exit 1; }
    echo "the window kept the message until a key, and orlave ended with status 7"
    exit 0
fi

orlave=$(realpath "$1") catalogue=$(realpath "$2") out=$3
require_window_tools xdotool import compare

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_run_folders "$work" "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT"
# 0001 is the message waiting for its key, 0002 the end.
status=0
(cd "$work/headless" && "$orlave" --headless --mute --dos-memory 31 --keys "x" --shots shots) \
    2>/dev/null || status=$?
[[ $status == 7 ]] || { echo "headless orlave ended with status $status, not 7"; exit 1; }

mkdir -p "$out"
run_in_xvfb "$0" --inside-xvfb "$orlave" "$work" "$out"
