#!/usr/bin/env bash
# A whole `qpx render` of a demo page against ImageMagick's convert turning the same
# picture, saved as PCX, into PNG: both whole processes, timed side by side by hyperfine.
# The goal is qpx at least 8 times faster. Writes hyperfine's JSON beside the bench results.
#
#   bench/compare-render.sh [BENCH_BUILD] [JSON_OUT]
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/render-compare.json}
qpx=$build/orlave/tools/qpx
picture=$build/orlave/demo/page1.qpx
# Debian's ImageMagick itself, whatever else is first on the PATH.
convert=/usr/bin/convert

for need in "$qpx" "$picture" "$convert"; do
    [[ -e "$need" ]] || { echo "compare-render: $need is missing (run make bench)" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "compare-render: hyperfine is missing (scripts/install-deps --test)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same picture: the page as qpx draws it, saved once as PCX for convert.
"$qpx" render "$picture" -o "$work/page1.png" --force
"$convert" "$work/page1.png" "$work/page1.pcx"

mkdir -p "$(dirname "$json")"
hyperfine --warmup 3 --min-runs 30 --style basic --export-json "$json" \
    -n "qpx render" "$qpx render $picture -o $work/qpx.png --force" \
    -n "convert PCX to PNG" "$convert $work/page1.pcx $work/convert.png"

mapfile -t means < <(grep -o '"mean": *[0-9.e+-]*' "$json" | awk '{print $2}')
ratio=$(awk -v q="${means[0]}" -v c="${means[1]}" 'BEGIN { printf "%.1f", c / q }')
echo "compare-render: qpx render $(awk -v s="${means[0]}" 'BEGIN{printf "%.1f", s*1000}') ms," \
     "convert $(awk -v s="${means[1]}" 'BEGIN{printf "%.1f", s*1000}') ms: qpx ${ratio}x faster (goal: 8x)"
awk -v r="$ratio" 'BEGIN { exit !(r >= 8) }' || { echo "compare-render: GOAL MISSED" >&2; exit 1; }
