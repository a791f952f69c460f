#!/usr/bin/env bash
# The picture page (view.html) in a real browser (check_view.mjs): pictures in every mode the
# library draws, with and without a palette block, a library and damaged files, made here
# with the native qpx, which also renders what the page must show. Skips (77) without
# chromium or node.
#
#   view_test.sh QPX SITE_DIR NODE_PREFIX
#
# SITE_DIR holds view.html and its program (the build's web/ folder); NODE_PREFIX holds
# package.json, package-lock.json, check_view.mjs and fixture_png.mjs.
set -euo pipefail
qpx=$1 site=$2 node_prefix=$3

command -v node >/dev/null || { echo "view_test: no node on PATH: skipped"; exit 77; }
if [[ -z "${CHROMIUM:-}" ]] && ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
    echo "view_test: no chromium on PATH (scripts/install-deps --test installs it): skipped"
    exit 77
fi
[[ -f "$site/view.html" && -f "$site/qpxview.wasm" ]] ||
    { echo "view_test: no picture page in $site (is the build configured with ORLAVE_WEB=OFF?)" >&2; exit 1; }
command -v npm >/dev/null || { echo "view_test: no npm on PATH: skipped"; exit 77; }
"$(dirname "$0")/install_playwright.sh" "$node_prefix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$work/files want=$work/want
mkdir "$files" "$want"
node "$node_prefix/fixture_png.mjs" "$work/in.png" 120 80
# Every mode with a picture writer (mode 3, Hercules, has none), placed off the home corner;
# a pixel-addressed one; palette blocks of 16 and 256 colours.
for mode in 1 2 7 8 9 12 13; do
    "$qpx" encode "$work/in.png" --mode "$mode" --home 10,6 -o "$files/MODE$mode.QPX"
done
"$qpx" encode "$work/in.png" --mode 12 --packed -o "$files/PACKED.QPX"
# A planar picture whose left edge and width are odd: its rows' values straddle the bytes.
node "$node_prefix/fixture_png.mjs" "$work/odd.png" 119 79
"$qpx" encode "$work/odd.png" --mode 12 --home 11,5 -o "$files/ODD12.QPX"
"$qpx" encode "$work/in.png" --mode 12 --palette -o "$files/PAL12.QPX"
"$qpx" encode "$work/in.png" --mode 13 --palette -o "$files/PAL13.QPX"
"$qpx" pack "$files/SET.QPL" ONE="$files/MODE12.QPX" TWO="$files/PAL13.QPX" THREE="$files/MODE1.QPX"
# Damaged: a picture cut short, and a file that is neither kind.
head -c 100 "$files/MODE12.QPX" > "$files/CUT.QPX"
printf 'not a picture\n' > "$files/TEXT.QPX"

# What qpx render --rgb shows without the pictures' palette blocks, with them, and with them
# on the catalogue's grey palette; its words where it fails.
json() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'; }
entries=""
entry() { # NAME FILE [PICTURE]
    local name=$1 file=$2 picture=${3:-} base out status message suffix
    local -a colours
    base=$want/$(printf '%s' "$name" | tr -c 'A-Za-z0-9' _)
    for suffix in "" -palette -grey; do
        case $suffix in
            "") colours=(--no-palette) ;;
            -palette) colours=(--load-palette) ;;
            -grey) colours=(--palette grey) ;;
        esac
        out=$base$suffix.png
        status=0
        message=$(cd "$files" && "$qpx" render "$file" ${picture:+"$picture"} --rgb "${colours[@]}" -o "$out" 2>&1 >/dev/null) ||
            status=$?
        [[ -z "$suffix" ]] || continue
        if [[ $status -eq 0 ]]; then
            entries+="${entries:+,}{\"name\": \"$(json "$name")\", \"png\": \"$out\", \"palettePng\": \"$base-palette.png\", \"greyPng\": \"$base-grey.png\"}"
        else
            entries+="${entries:+,}{\"name\": \"$(json "$name")\", \"failure\": \"$(json "${message#qpx: }")\"}"
        fi
    done
}
# In the page's order: files by name, a library's pictures in its directory's order.
entry CUT.QPX CUT.QPX
for mode in 1 12 13 2 7 8 9; do entry "MODE$mode.QPX" "MODE$mode.QPX"; done
entry ODD12.QPX ODD12.QPX
entry PACKED.QPX PACKED.QPX
entry PAL12.QPX PAL12.QPX
entry PAL13.QPX PAL13.QPX
for picture in ONE TWO THREE; do entry "SET.QPL: $picture" SET.QPL "$picture"; done
entry TEXT.QPX TEXT.QPX

# All of them as qpx convert makes them, in the page's order, one thread.
mapfile -t inputs < <(cd "$files" && LC_ALL=C ls)
status=0
(cd "$files" && "$qpx" convert -j 1 -o "$work/converted" "${inputs[@]}" 2>/dev/null) || status=$?
[[ $status -eq 1 ]] || { echo "view_test: qpx convert ended with $status" >&2; exit 1; }
status=0
(cd "$files" && "$qpx" convert -j 1 --palette grey --no-palette -o "$work/converted-grey" "${inputs[@]}" \
     2>/dev/null) || status=$?
[[ $status -eq 1 ]] || { echo "view_test: qpx convert --palette grey ended with $status" >&2; exit 1; }

cat > "$work/cases.json" <<JSON
{
  "site": "$(json "$(cd "$site" && pwd)")",
  "files": "$files",
  "converted": "$work/converted",
  "convertedGrey": "$work/converted-grey",
  "pictures": [$entries]
}
JSON
node "$node_prefix/check_view.mjs" "$work/cases.json"
