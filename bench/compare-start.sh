#!/usr/bin/env bash
# The headless catalogue's start, up to its first wait for a key (where the empty key
# script runs out and it ends with status 3), against `qpx --version`: both whole
# processes, timed interleaved by bench/interleave. The goal is within 2 times of
# qpx --version.
#
#   bench/compare-start.sh [BENCH_BUILD] [CATALOGUE_FOLDER] [JSON_OUT] [ROUNDS]
set -euo pipefail

build=${1:-build/bench}
catalogue=${2:-build/bench/catalogue}
json=${3:-build/start-compare.json}
rounds=${4:-60}
interleave=$(cd "$(dirname "$build/interleave")" && pwd)/interleave
orlave=$(cd "$(dirname "$build/orlave/viewer/orlave")" && pwd)/orlave
qpx=$(cd "$(dirname "$build/orlave/qpx/qpx")" && pwd)/qpx
for need in "$interleave" "$orlave" "$qpx" "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT"; do
    [[ -e "$need" ]] || { echo "compare-start: $need is missing (run make bench)" >&2; exit 2; }
done

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT" "$run/"
mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json")
echo "compare-start: the headless catalogue's start against qpx --version"
# --ignore-failure: the headless run ends with status 3 when its key script runs out.
(cd "$run" && "$interleave" --rounds "$rounds" --warmup 5 --ignore-failure --json "$json" \
    --reference "qpx --version" \
    -n "orlave --headless to its first key wait" "$orlave --headless" \
    -n "qpx --version" "$qpx --version" \
    --at-most "orlave --headless to its first key wait" 2)
