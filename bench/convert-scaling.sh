#!/usr/bin/env bash
# qpx convert of a whole archive on every core, all whole commands timed interleaved by
# bench/interleave, each run into an empty output folder:
#
# - 5,000 pictures (the three demo pages, copied): `qpx convert -j N` (N the cores this
#   machine has, 15 here) against its own -j 1, and against ImageMagick's convert turning
#   the same pictures, saved as PCX files, into PNG, N at a time with xargs -P N. Goals: at
#   least 12 times faster than -j 1 and 40 times faster than convert N at a time.
# - 10,000 and 100,000 small pictures in folders of 1,000, as an archive holds them: the
#   time of the larger run against the smaller's. Goal: at most 11 times (linear in the
#   count, with a tenth to spare); the peak memory of both is printed beside it (the goal
#   on memory is bench/convert-memory.sh's).
#
#   bench/convert-scaling.sh [BENCH_BUILD] [JSON_OUT] [MANY_PICTURES]
#
# Before each timed run the outputs of the last are removed and the disk is let catch up
# (sync), so that no run pays for the writing back of another's files.
#
# The JSON of each comparison goes beside JSON_OUT: NAME-5000.json and NAME-linear.json.
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/convert-scaling.json}
many=${3:-5000}
interleave=$(cd "$(dirname "$build/interleave")" && pwd)/interleave
qpx=$(cd "$(dirname "$build/orlave/qpx/qpx")" && pwd)/qpx
demo=$(cd "$build/orlave/demo" && pwd)
convert=/usr/bin/convert
timer=/usr/bin/time
cores=$(nproc)
for need in "$interleave" "$qpx" "$demo/page0.qpx" "$demo/page1.qpx" "$demo/page2.qpx" \
    "$convert" "$timer"; do
    [[ -e "$need" ]] || {
        echo "convert-scaling: $need is missing (run make bench; scripts/install-deps --test)" >&2
        exit 2
    }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json" .json)
missed=0

# The demo pages as QPX files in qpx/ and as PCX files in pcx/, $many of each.
mkdir -p "$work/pages" "$work/many/qpx" "$work/many/pcx"
for page in 0 1 2; do
    "$qpx" render "$demo/page$page.qpx" -o "$work/pages/page$page.png"
    "$convert" "$work/pages/page$page.png" "$work/pages/page$page.pcx"
done
for ((n = 0; n < many; ++n)); do
    name=$(printf 'PIC%05d' "$n")
    cp "$demo/page$((n % 3)).qpx" "$work/many/qpx/$name.QPX"
    cp "$work/pages/page$((n % 3)).pcx" "$work/many/pcx/$name.pcx"
done

cd "$work/many"
echo "convert-scaling: qpx convert of $many pictures on $cores cores against -j 1 and convert $cores at a time"
# Each comparison in an interleave of its own: a round of convert 15 at a time takes every
# core for seconds and leaves 5,000 files to write back, which would fall on the qpx
# commands' rounds beside it. The qpx pair is quick, so it gets more rounds.
"$interleave" --rounds 15 --warmup 2 --json "$json-$many.json" \
    --prepare "sh -c 'rm -rf out-qpx && sync'" \
    -n "qpx convert -j $cores" "$qpx convert qpx -o out-qpx -j $cores -q" \
    -n "qpx convert -j 1" "$qpx convert qpx -o out-qpx -j 1 -q" \
    --at-least "qpx convert -j 1" 12 || missed=1
"$interleave" --rounds 5 --warmup 1 --json "$json-$many-convert.json" \
    --prepare "sh -c 'rm -rf out-qpx out-convert && mkdir out-convert && sync'" \
    -n "qpx convert -j $cores" "$qpx convert qpx -o out-qpx -j $cores -q" \
    -n "convert, $cores at a time" \
    "sh -c 'ls pcx | xargs -P $cores -I{} sh -c \"$convert pcx/{} out-convert/\\\$(basename {} .pcx).png\"'" \
    --at-least "convert, $cores at a time" 40 || missed=1

# Small pictures in folders of 1,000, each folder's names hard links to one file of its
# own (cp -a keeps them so), so that the inputs cost directory entries and little more.
"$convert" -size 32x16 xc:gray50 "$work/small.png"
mkdir "$work/template"
"$qpx" encode "$work/small.png" -o "$work/template/000.qpx" --grey
for ((n = 1; n < 1000; ++n)); do
    ln "$work/template/000.qpx" "$work/template/$(printf '%03d.qpx' "$n")"
done
for count in 10000 100000; do
    mkdir "$work/$count"
    for ((f = 0; f < count / 1000; ++f)); do
        cp -a "$work/template" "$work/$count/$(printf 'd%03d' "$f")"
    done
done
cd "$work"
echo "convert-scaling: qpx convert -r of 100,000 small pictures against 10,000"
"$interleave" --rounds 3 --warmup 1 --json "$json-linear.json" \
    --prepare "sh -c 'rm -rf out-10000 out-100000 && sync'" \
    -n "10,000 pictures" "$qpx convert -r 10000 -o out-10000 -q" \
    -n "100,000 pictures" "$qpx convert -r 100000 -o out-100000 -q" \
    --at-most "100,000 pictures" 11 || missed=1
for count in 10000 100000; do
    rm -rf "$work/out-$count"
    "$timer" -f '%M' -o "$work/rss-$count" "$qpx" convert -r "$count" -o "out-$count" -q
    echo "convert-scaling: peak memory of qpx convert -r of $count pictures:" \
        "$(awk '{ printf "%.1f MB", $1 / 1024 }' "$work/rss-$count")"
done
exit "$missed"
