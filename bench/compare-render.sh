#!/usr/bin/env bash
# A whole `qpx render` of a demo page against three other programs turning the same
# picture, saved as PCX, into PNG: ImageMagick's convert, GraphicsMagick's gm convert and
# netpbm's pcxtoppm | pnmtopng. All are whole processes, timed side by side by hyperfine
# (-N: no shell in between, except for the netpbm pipeline, which needs one). Goals: qpx at
# least 15 times faster than convert and 5 times faster than the other two. Writes
# hyperfine's JSON beside the bench results.
#
#   bench/compare-render.sh [BENCH_BUILD] [JSON_OUT]
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/render-compare.json}
qpx=$build/orlave/tools/qpx
picture=$build/orlave/demo/page1.qpx
# Debian's own programs, whatever else is first on the PATH.
convert=/usr/bin/convert
gm=/usr/bin/gm
pcxtoppm=/usr/bin/pcxtoppm
pnmtopng=/usr/bin/pnmtopng

for need in "$qpx" "$picture" "$convert" "$gm" "$pcxtoppm" "$pnmtopng"; do
    [[ -e "$need" ]] || { echo "compare-render: $need is missing (run make bench; scripts/install-deps --test)" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "compare-render: hyperfine is missing (scripts/install-deps --test)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same picture: the page as qpx draws it, saved once as PCX for the others.
"$qpx" render "$picture" -o "$work/page1.png" --force
"$convert" "$work/page1.png" "$work/page1.pcx"

mkdir -p "$(dirname "$json")"
hyperfine -N --warmup 5 --min-runs 40 --style basic --export-json "$json" \
    -n "qpx render" "$qpx render $picture -o $work/qpx.png --force" \
    -n "convert" "$convert $work/page1.pcx $work/convert.png" \
    -n "gm convert" "$gm convert $work/page1.pcx $work/gm.png" \
    -n "pcxtoppm | pnmtopng" "sh -c '$pcxtoppm $work/page1.pcx | $pnmtopng > $work/netpbm.png'"

mapfile -t means < <(grep -o '"mean": *[0-9.e+-]*' "$json" | awk '{print $2}')
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
ratio() { awk -v q="${means[0]}" -v c="$1" 'BEGIN { printf "%.1f", c / q }'; }
missed=0
report() { # name, mean, goal
    local r
    r=$(ratio "$2")
    echo "compare-render: $1 $(ms "$2") ms: qpx render ($(ms "${means[0]}") ms) ${r}x faster (goal: ${3}x)"
    awk -v r="$r" -v g="$3" 'BEGIN { exit !(r >= g) }' || missed=1
}
report "convert" "${means[1]}" 15
report "gm convert" "${means[2]}" 5
report "pcxtoppm | pnmtopng" "${means[3]}" 5
[[ $missed -eq 0 ]] || { echo "compare-render: GOAL MISSED" >&2; exit 1; }
