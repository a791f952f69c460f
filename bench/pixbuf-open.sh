#!/usr/bin/env bash
# A demo page opened through gdk-pixbuf with the QPX loader, against the same picture as a
# PNG (qpx render --rgb, the same pixels) opened through gdk-pixbuf's own PNG loader: whole
# processes (bench/pixbuf_open) that each open the file COUNT times, as a viewer opens
# pictures one after another (the first open also loads the QPX loader), timed interleaved
# by bench/interleave, and one open a process beside them. Goal: the QPX page within 2 times
# the PNG's time. gdk-pixbuf is given a loaders cache made for the built loader alone, and a
# MIME database that knows the types (packaging/desktop/orlave-qpx.xml). Writes
# the harness's JSON beside the bench results.
#
#   bench/pixbuf-open.sh [BENCH_BUILD] [JSON_OUT] [ROUNDS] [COUNT]
set -euo pipefail

build=${1:-build/bench}
json=${2:-build/pixbuf-open.json}
rounds=${3:-30}
count=${4:-20}
interleave=$build/interleave
qpx=$build/orlave/qpx/qpx
picture=$build/orlave/demo/page1.qpx
opener=$build/pixbuf_open
loader=$build/orlave/gdk-pixbuf/libpixbufloader-qpx.so
query_loaders=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0 2>/dev/null || true)

for need in "$interleave" "$qpx" "$picture" "$opener" "$loader" "$query_loaders"; do
    [[ -e "$need" ]] || { echo "pixbuf-open: ${need:-gdk-pixbuf-query-loaders} is missing (run make bench; scripts/install-deps)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$query_loaders" "$loader" >"$work/loaders.cache"
# gdk-pixbuf asks the shared MIME database what a file is: one that knows the types.
mkdir -p "$work/share/mime/packages"
cp "$(dirname "$0")/../packaging/desktop/orlave-qpx.xml" "$work/share/mime/packages/"
update-mime-database "$work/share/mime" 2>/dev/null
export GDK_PIXBUF_MODULE_FILE=$work/loaders.cache XDG_DATA_DIRS=$work/share:/usr/share
cp "$picture" "$work/page1.qpx"
"$qpx" render "$work/page1.qpx" --rgb -o "$work/page1.png"

mkdir -p "$(dirname "$json")"
echo "pixbuf-open: demo page 1 through gdk-pixbuf, QPX against PNG ($count opens a process, and one)"
"$interleave" --rounds "$rounds" --warmup 3 --json "$json" \
    -n "PNG x $count" "$opener $count $work/page1.png" \
    -n "QPX x $count" "$opener $count $work/page1.qpx" \
    --at-most "QPX x $count" 2
"$interleave" --rounds "$rounds" --warmup 3 --json "${json%.json}-once.json" \
    -n "PNG once" "$opener 1 $work/page1.png" \
    -n "QPX once" "$opener 1 $work/page1.qpx" \
    --at-most "QPX once" 2
