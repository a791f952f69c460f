#!/usr/bin/env bash
# Converting 50 pictures: one `qpx convert` of a folder of 50 QPX files (the three demo
# pages, copied) against ImageMagick's convert turning the same pictures, saved as 50 PCX
# files, into PNG: once as a loop of one convert after another, once 15 at a time with
# xargs -P. All whole commands, timed interleaved by bench/interleave, each run into an
# empty output folder, as a folder is converted the first time. Goals: qpx convert at least
# 50 times faster than the loop and 4 times faster than xargs -P 15. For the record, qpx
# convert over the outputs of an earlier run (--force) against the same into an empty
# folder: ext4 writes back each file that a rename replaces. (Whole archives on every
# core are bench/convert-scaling.sh's.)
#
#   bench/compare-batch.sh [BENCH_BUILD] [JSON_OUT]
#
# The JSON of each comparison goes beside JSON_OUT: NAME.json and NAME-again.json.
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/batch-compare.json}
interleave=$(cd "$(dirname "$build/interleave")" && pwd)/interleave
qpx=$(cd "$(dirname "$build/orlave/qpx/qpx")" && pwd)/qpx
demo=$(cd "$build/orlave/demo" && pwd)
convert=/usr/bin/convert
for need in "$interleave" "$qpx" "$demo/page0.qpx" "$demo/page1.qpx" "$demo/page2.qpx" "$convert"; do
    [[ -e "$need" ]] || { echo "compare-batch: $need is missing (run make bench)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for page in 0 1 2; do
    "$qpx" render "$demo/page$page.qpx" -o "$work/page$page.png" --force
    "$convert" "$work/page$page.png" "$work/page$page.pcx"
done
# COUNT copies of the three pages, as QPX files into FOLDER/qpx and as PCX into FOLDER/pcx.
pictures() {
    local count=$1 folder=$2 n name
    mkdir -p "$folder/qpx" "$folder/pcx"
    for ((n = 0; n < count; ++n)); do
        name=$(printf 'PIC%05d' "$n")
        cp "$demo/page$((n % 3)).qpx" "$folder/qpx/$name.QPX"
        cp "$work/page$((n % 3)).pcx" "$folder/pcx/$name.pcx"
    done
}

mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json" .json)
missed=0
# convert of every PCX file in pcx/ into out-convert/, JOBS at a time.
convert_at_once() {
    echo "sh -c 'ls pcx/*.pcx | xargs -P $1 -I{} sh -c \"$convert {} out-convert/\\\$(basename {} .pcx).png\"'"
}

pictures 50 "$work/50"
cd "$work/50"
echo "compare-batch: qpx convert of 50 pictures against convert"
"$interleave" --rounds 10 --warmup 1 --json "$json.json" \
    --prepare "sh -c 'rm -rf out-qpx out-convert && mkdir out-convert'" \
    -n "qpx convert of 50 pictures" "$qpx convert qpx -o out-qpx" \
    -n "convert, one after another" \
    "sh -c 'for f in pcx/*.pcx; do $convert \"\$f\" out-convert/\$(basename \"\$f\" .pcx).png; done'" \
    -n "convert, 15 at a time" "$(convert_at_once 15)" \
    --at-least "convert, one after another" 50 --at-least "convert, 15 at a time" 4 || missed=1

echo "compare-batch: for the record, qpx convert over the outputs of an earlier run"
"$qpx" convert qpx -o out-full > "$work/earlier-run.log"
"$interleave" --rounds 20 --warmup 2 --json "$json-again.json" \
    --prepare "rm -rf out-empty" \
    -n "qpx convert into an empty folder" "$qpx convert qpx -o out-empty" \
    -n "qpx convert over its earlier outputs" "$qpx convert qpx -o out-full --force"

exit "$missed"
