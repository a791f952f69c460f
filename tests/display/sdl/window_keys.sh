#!/usr/bin/env bash
# Runs the window key tests inside a fresh Xvfb display, where they type keys with xdotool.
#
#   window_keys.sh WINDOW_KEYS_TESTS [gtest options]
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail
tests=$1
shift
if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed (scripts/install-deps --test installs it): skipped"
    exit 77
fi
for tool in xdotool xauth; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps --test"; exit 1; }
done
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" "$tests" "$@"
