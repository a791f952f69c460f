#!/usr/bin/env bash
# The window shows what the headless machine renders: orlave-demo is started in a real X
# window under Xvfb, a key is typed with xdotool, and the window, captured with
# ImageMagick's import, must equal the headless shot of the same screen pixel for pixel.
#
#   window_matches_headless.sh ORLAVE-DEMO OUTPUT-DIR
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail

if [[ "${1:-}" == --inside-xvfb ]]; then
    demo=$2 work=$3 out=$4
    "$demo" --scale 1 >"$work/window.log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    window=$(timeout 20 xdotool search --sync --name "Orlave display test card" | head -n 1)
    [[ -n "$window" ]] || { echo "no window appeared"; cat "$work/window.log"; exit 1; }

    # Waits until the window equals the headless shot $1 (the window draws within a frame
    # of the key, but the X server may take a moment).
    matches() {
        local expected=$1 differing=
        for _ in $(seq 1 50); do
            import -window "$window" "$work/window.png"
            differing=$(compare -metric AE "$work/window.png" "$expected" null: 2>&1 || true)
            [[ "$differing" == 0 ]] && return 0
            sleep 0.1
        done
        cp "$work/window.png" "$out/$(basename "$expected" .png)-ACTUAL.png"
        echo "window differs from $(basename "$expected") in $differing pixels;" \
             "see $out/$(basename "$expected" .png)-ACTUAL.png"
        return 1
    }

    matches "$work/shots/0001.png"
    xdotool key --window "$window" x
    matches "$work/shots/0002.png"
    xdotool key --window "$window" Escape
    status=0
    wait "$pid" || status=$?
    [[ $status == 0 ]] || { echo "orlave-demo ended with status $status after Esc"; exit 1; }
    echo "window and headless render agree"
    exit 0
fi

demo=$1 out=$2
if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed (scripts/install-deps --test installs it): skipped"
    exit 77
fi
for tool in xdotool import compare xauth; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps --test"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The headless render: 0001 before the key, 0002 after it (the script then runs out: 3).
status=0
"$demo" --headless --keys "x" --shots "$work/shots" 2>/dev/null || status=$?
[[ $status == 3 ]] || { echo "headless orlave-demo ended with status $status, not 3"; exit 1; }

mkdir -p "$out"
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-xvfb "$demo" "$work" "$out"
