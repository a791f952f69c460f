#!/usr/bin/env bash
# Converting 50 pictures: one `qpx convert` of a folder of 50 QPX files (the three demo
# pages, copied) against ImageMagick's convert turning the same pictures, saved as 50 PCX
# files, into PNG: once as a loop of one convert after another, once 15 at a time with
# xargs -P. All whole commands, timed side by side by hyperfine, each run into an empty
# output folder, as a folder is converted the first time (over outputs left by an earlier
# run, ext4 writes back each file that a rename replaces, which qpx's atomic writes do for
# every picture: the script also times that, for the record). Goals: qpx convert at least
# 50 times faster than the loop and 4 times faster than xargs -P 15.
#
#   bench/compare-batch.sh [BENCH_BUILD] [JSON_OUT]
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/batch-compare.json}
qpx=$(cd "$(dirname "$build/orlave/tools/qpx")" && pwd)/qpx
demo=$build/orlave/demo
convert=/usr/bin/convert
pictures=50
for need in "$qpx" "$demo/page0.qpx" "$demo/page1.qpx" "$demo/page2.qpx" "$convert"; do
    [[ -e "$need" ]] || { echo "compare-batch: $need is missing (run make bench)" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "compare-batch: hyperfine is missing (scripts/install-deps --test)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/qpx" "$work/pcx" "$work/out-qpx" "$work/out-convert"
for page in 0 1 2; do
    "$qpx" render "$demo/page$page.qpx" -o "$work/page$page.png" --force
    "$convert" "$work/page$page.png" "$work/page$page.pcx"
done
for ((n = 0; n < pictures; ++n)); do
    name=$(printf 'PIC%02d' "$n")
    cp "$demo/page$((n % 3)).qpx" "$work/qpx/$name.QPX"
    cp "$work/page$((n % 3)).pcx" "$work/pcx/$name.pcx"
done

mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json")
cd "$work"
hyperfine --warmup 2 --min-runs 10 --style basic --export-json "$json" \
    --prepare "rm -rf out-qpx out-convert && mkdir out-convert" \
    -n "qpx convert of $pictures pictures" "$qpx convert qpx -o out-qpx" \
    -n "convert, one after another" \
    "for f in pcx/*.pcx; do $convert \"\$f\" out-convert/\$(basename \"\$f\" .pcx).png; done" \
    -n "convert, 15 at a time" \
    "ls pcx/*.pcx | xargs -P 15 -I{} sh -c '$convert {} out-convert/\$(basename {} .pcx).png'"

mapfile -t means < <(grep -o '"mean": *[0-9.e+-]*' "$json" | awk '{print $2}')
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
missed=0
report() { # name, mean, goal
    local r
    r=$(awk -v q="${means[0]}" -v c="$2" 'BEGIN { printf "%.1f", c / q }')
    echo "compare-batch: $1 $(ms "$2") ms: qpx convert ($(ms "${means[0]}") ms) ${r}x faster (goal: ${3}x)"
    awk -v r="$r" -v g="$3" 'BEGIN { exit !(r >= g) }' || missed=1
}
report "convert one after another" "${means[1]}" 50
report "convert 15 at a time" "${means[2]}" 4
# For the record: the same conversion over the outputs of the one before.
"$qpx" convert qpx -o out-qpx --force >/dev/null
hyperfine --warmup 2 --min-runs 10 --style basic --export-json "$work/again.json" \
    -n "qpx convert over its earlier outputs" "$qpx convert qpx -o out-qpx --force" >/dev/null
again=$(grep -o '"mean": *[0-9.e+-]*' "$work/again.json" | awk '{print $2}')
echo "compare-batch: qpx convert over the outputs of an earlier run: $(ms "$again") ms"
[[ $missed -eq 0 ]] || { echo "compare-batch: GOAL MISSED" >&2; exit 1; }
