#!/usr/bin/env bash
# The two compressions of qpx's PNGs side by side, for the README's table: the bytes of each
# demo page's PNG, indexed and in true colour, at --compression fast and best; and qpx
# convert -j 1 of 50 pictures (the three demo pages, copied, as bench/compare-batch.sh
# makes them) at both, timed interleaved by bench/interleave into an empty folder, as
# milliseconds and bytes a picture. Reported, no goal: best is for archivists who trade
# time for smaller files.
#
#   bench/compression.sh [BENCH_BUILD] [JSON_OUT]
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/compression.json}
interleave=$(cd "$(dirname "$build/interleave")" && pwd)/interleave
qpx=$(cd "$(dirname "$build/orlave/qpx/qpx")" && pwd)/qpx
demo=$(cd "$build/orlave/demo" && pwd)
for need in "$interleave" "$qpx" "$demo/page0.qpx" "$demo/page1.qpx" "$demo/page2.qpx"; do
    [[ -e "$need" ]] || { echo "compression: $need is missing (run make bench)" >&2; exit 2; }
done
pictures=50

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json")

echo "compression: each demo page's PNG at --compression fast and best (bytes)"
printf '  %-6s %-8s %9s %9s %7s\n' page kind fast best best/fast
for page in 0 1 2; do
    for kind in indexed rgb; do
        flag=--$kind
        for level in fast best; do
            "$qpx" render "$demo/page$page.qpx" "$flag" --compression $level \
                -o "$work/page$page-$kind-$level.png"
        done
        fast=$(stat -c %s "$work/page$page-$kind-fast.png")
        best=$(stat -c %s "$work/page$page-$kind-best.png")
        printf '  %-6s %-8s %9d %9d %7.3f\n' "$page" "$kind" "$fast" "$best" \
            "$(awk -v b="$best" -v f="$fast" 'BEGIN { print b / f }')"
    done
done

mkdir -p "$work/batch/qpx"
for ((n = 0; n < pictures; ++n)); do
    cp "$demo/page$((n % 3)).qpx" "$work/batch/qpx/$(printf 'PIC%05d' "$n").QPX"
done
cd "$work/batch"
echo "compression: qpx convert -j 1 of $pictures pictures at both compressions"
declare -A options=([fast]="" [best]="--compression best" [rgb fast]="--rgb"
    [rgb best]="--rgb --compression best")
names=(fast best "rgb fast" "rgb best")
commands=()
for name in "${names[@]}"; do
    commands+=(-n "$name" "$qpx convert qpx -o out -j 1 -q ${options[$name]}")
done
"$interleave" --rounds 5 --warmup 1 --json "$json" --prepare "rm -rf out" "${commands[@]}"

# Each command's median time from the JSON, and the bytes of the PNGs of one more run of it,
# a picture at a time.
printf '  %-9s %12s %14s\n' "" "ms/picture" "bytes/picture"
for name in "${names[@]}"; do
    rm -rf out
    # shellcheck disable=SC2086 # the options are words
    "$qpx" convert qpx -o out -j 1 -q ${options[$name]}
    bytes=$(find out -name '*.png' -printf '%s\n' | awk '{ s += $1 } END { print s }')
    seconds=$(awk -v name="$name" '
        index($0, "{\"name\": \"" name "\",") { found = 1; next }
        found && match($0, /"median_seconds": [0-9.e+-]+/) {
            print substr($0, RSTART + 18, RLENGTH - 18); exit
        }' "$json")
    awk -v n="$pictures" -v s="$seconds" -v b="$bytes" -v name="$name" \
        'BEGIN { printf "  %-9s %12.2f %14.0f\n", name, s * 1000 / n, b / n }'
done
