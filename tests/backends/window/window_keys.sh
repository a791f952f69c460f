#!/usr/bin/env bash
# Runs the window key tests on an X server of their own (Xvfb), where they type keys with
# xdotool.
#
#   window_keys.sh WINDOW_KEYS_TESTS [gtest options]
# Exit 77 (skipped) only when Xvfb itself is not installed.
set -euo pipefail
# shellcheck disable=SC1091 # the shared window test support, beside the e2e tests
source "$(dirname "$0")/../../e2e/window_support.sh"
tests=$1
shift
require_window_tools xdotool
SDL_AUDIODRIVER=dummy run_in_xvfb "$tests" "$@"
