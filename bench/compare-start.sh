#!/usr/bin/env bash
# The headless catalogue's start, up to its first wait for a key (where the empty key
# script runs out and it ends with status 3), against `qpx --version`: both whole
# processes, timed side by side by hyperfine. The goal is within 2 times of qpx --version.
#
#   bench/compare-start.sh [BENCH_BUILD] [CATALOGUE_FOLDER] [JSON_OUT]
set -euo pipefail

build=${1:-build/bench}
catalogue=${2:-build/bench/catalogue}
json=${3:-build/start-compare.json}
orlave=$(cd "$(dirname "$build/orlave/viewer/orlave")" && pwd)/orlave
qpx=$(cd "$(dirname "$build/orlave/tools/qpx")" && pwd)/qpx
for need in "$orlave" "$qpx" "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT"; do
    [[ -e "$need" ]] || { echo "compare-start: $need is missing (run make bench)" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "compare-start: hyperfine is missing (scripts/install-deps --test)" >&2; exit 2; }

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT" "$run/"
mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json")
(cd "$run" && hyperfine -N -i --warmup 5 --min-runs 40 --style basic --export-json "$json" \
    -n "orlave --headless to its first key wait" "$orlave --headless" \
    -n "qpx --version" "$qpx --version")

mapfile -t means < <(grep -o '"mean": *[0-9.e+-]*' "$json" | awk '{print $2}')
ratio=$(awk -v o="${means[0]}" -v q="${means[1]}" 'BEGIN { printf "%.2f", o / q }')
echo "compare-start: orlave --headless $(awk -v s="${means[0]}" 'BEGIN{printf "%.1f", s*1000}') ms," \
     "qpx --version $(awk -v s="${means[1]}" 'BEGIN{printf "%.1f", s*1000}') ms: ${ratio}x (goal: within 2x)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 2) }' || { echo "compare-start: GOAL MISSED" >&2; exit 1; }
