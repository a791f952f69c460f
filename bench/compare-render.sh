#!/usr/bin/env bash
# A whole `qpx render` of a demo page against three other programs turning the same
# picture, saved as PCX, into PNG: ImageMagick's convert, GraphicsMagick's gm convert and
# netpbm's pcxtoppm | pnmtopng; and against itself with --rgb (the same screen as a
# true-colour PNG). All are whole processes, timed interleaved by bench/interleave (no
# shell in between, except for the netpbm pipeline, which needs one), each writing into a
# temporary folder. Goals: qpx at least 10 times faster than convert and 5 times faster than
# the other two; --rgb at most 1.5 times the indexed output's time. Writes the harness's
# JSON beside the bench results.
#
#   bench/compare-render.sh [BENCH_BUILD] [JSON_OUT] [ROUNDS]
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/render-compare.json}
rounds=${3:-40}
interleave=$build/interleave
qpx=$build/orlave/qpx/qpx
picture=$build/orlave/demo/page1.qpx
# Debian's own programs, whatever else is first on the PATH.
convert=/usr/bin/convert
gm=/usr/bin/gm
pcxtoppm=/usr/bin/pcxtoppm
pnmtopng=/usr/bin/pnmtopng

for need in "$interleave" "$qpx" "$picture" "$convert" "$gm" "$pcxtoppm" "$pnmtopng"; do
    [[ -e "$need" ]] || { echo "compare-render: $need is missing (run make bench; scripts/install-deps --test)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same picture: the page as qpx draws it, saved once as PCX for the others.
"$qpx" render "$picture" -o "$work/page1.png" --force
"$convert" "$work/page1.png" "$work/page1.pcx"

mkdir -p "$(dirname "$json")"
echo "compare-render: qpx render of demo page 1 against convert, gm convert, netpbm and --rgb"
"$interleave" --rounds "$rounds" --warmup 3 --json "$json" \
    -n "qpx render" "$qpx render $picture -o $work/qpx.png --force" \
    -n "convert" "$convert $work/page1.pcx $work/convert.png" \
    -n "gm convert" "$gm convert $work/page1.pcx $work/gm.png" \
    -n "pcxtoppm | pnmtopng" "sh -c '$pcxtoppm $work/page1.pcx | $pnmtopng > $work/netpbm.png'" \
    -n "qpx render --rgb" "$qpx render $picture --rgb -o $work/qpx-rgb.png --force" \
    --at-least "convert" 10 --at-least "gm convert" 5 --at-least "pcxtoppm | pnmtopng" 5 \
    --at-most "qpx render --rgb" 1.5
