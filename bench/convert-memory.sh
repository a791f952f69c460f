#!/usr/bin/env bash
# The memory of `qpx convert -r` over 10,000 and over 1,000,000 inputs: its peak resident
# set (GNU time's maximum RSS) for each, and the ratio of the two. Goal: about 1 x, at most
# 1.25 x: the rows stream to the manifests as pictures are done and the walk finds one file
# at a time, so nothing held grows with the number of inputs.
#
# The inputs are folders of 1,000 entries: one in ten a link to a small picture (drawn, and
# written as a PNG of its own), the others empty files (each a failed row of the manifest),
# as a damaged archive holds them. The million take about 1.1 million inodes and 1.5 GB of
# disk (the outputs and the two manifests) in a temporary folder, removed at the end.
#
#   bench/convert-memory.sh [BENCH_BUILD] [JSON_OUT]
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/convert-memory.json}
qpx=$(cd "$(dirname "$build/orlave/qpx/qpx")" && pwd)/qpx
convert=/usr/bin/convert
timer=/usr/bin/time
for need in "$qpx" "$convert" "$timer"; do
    [[ -e "$need" ]] || { echo "convert-memory: $need is missing (run make bench; scripts/install-deps --test)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$convert" -size 32x16 xc:gray50 "$work/small.png"
"$qpx" encode "$work/small.png" -o "$work/small.qpx" --grey
# One folder of 1,000 entries, copied as often as needed (cp -a keeps the links).
mkdir "$work/template"
for ((n = 0; n < 1000; ++n)); do
    name=$(printf '%03d.qpx' "$n")
    if ((n % 10 == 0)); then
        ln -s ../../small.qpx "$work/template/$name"
    else
        : >"$work/template/$name"
    fi
done

# Peak RSS in KB of one convert of `inputs` inputs; its time in seconds in $work/seconds.
peak() {
    local inputs=$1 folders
    folders=$((inputs / 1000))
    rm -rf "$work/in" "$work/out"
    mkdir "$work/in"
    for ((f = 0; f < folders; ++f)); do
        cp -a "$work/template" "$work/in/$(printf 'd%04d' "$f")"
    done
    local status=0
    "$timer" -f '%M %e' -o "$work/rss" "$qpx" convert -r "$work/in" -o "$work/out" \
        2>"$work/err" || status=$?
    # Status 1: the empty files failed, as they should.
    if [[ $status -ne 1 ]] || ! grep -q "^qpx: $((inputs * 9 / 10)) of $inputs pictures failed" "$work/err"; then
        echo "convert-memory: qpx convert of $inputs inputs ended with status $status:" >&2
        cat "$work/err" >&2
        exit 2
    fi
    [[ $(($(wc -l <"$work/out/manifest.csv") - 1)) -eq $inputs ]] || {
        echo "convert-memory: the manifest of $inputs inputs does not have $inputs rows" >&2
        exit 2
    }
    tail -n 1 "$work/rss" | awk '{ print $2 >"'"$work/seconds"'"; print $1 }'
}

small=$(peak 10000)
smallSeconds=$(cat "$work/seconds")
large=$(peak 1000000)
largeSeconds=$(cat "$work/seconds")
ratio=$(awk -v s="$small" -v l="$large" 'BEGIN { printf "%.2f", l / s }')
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "convert-memory: qpx convert -r of 10,000 inputs: peak RSS $(mb "$small") MB (${smallSeconds} s);" \
    "of 1,000,000: $(mb "$large") MB (${largeSeconds} s): ${ratio}x (goal: at most 1.25x)"
mkdir -p "$(dirname "$json")"
printf '{"inputs":[10000,1000000],"peakRssKb":[%s,%s],"seconds":[%s,%s],"ratio":%s}\n' \
    "$small" "$large" "$smallSeconds" "$largeSeconds" "$ratio" >"$json"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.25) }' || { echo "convert-memory: GOAL MISSED" >&2; exit 1; }
