#!/usr/bin/env bash
# The gdk-pixbuf loader as GTK programs meet it: gdk-pixbuf given a loaders cache made for the
# built module alone (its own PNG loader is built in) and a MIME database that knows the types
# from packaging/desktop/orlave-qpx.xml, as an install leaves them. Through python3-gi
# (check_pixbufs.py) pictures of every kind of mode and a library open with the pixels of
# qpx render --rgb, whole and fed in pieces; damaged files give gdk-pixbuf's GError; and
# gdk-pixbuf-thumbnailer makes thumbnails of a picture and a library and refuses a damaged
# one without crashing. Under the sanitizers, the sanitizers' runtime is preloaded into python
# and the thumbnailer, which load the instrumented module.
#
#   pixbuf_test.sh QPX LOADER QUERY_LOADERS MIME_XML DEMO_LIBRARY [sanitize]
set -euo pipefail
qpx=$1 loader=$2 query_loaders=$3 mime_xml=$4 demo_library=$5 sanitize=${6:-}
python=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)
if ! "$python" -c 'import gi; gi.require_version("GdkPixbuf", "2.0")' 2>/dev/null; then
    echo "pixbuf_test: Debian's python3-gi with gir1.2-gdkpixbuf-2.0 is not installed: skipped"
    exit 77
fi
for tool in gdk-pixbuf-thumbnailer update-mime-database convert; do
    command -v "$tool" >/dev/null || { echo "pixbuf_test: no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "pixbuf_test: $*" >&2; status=1; }

# What loads the module: with the sanitizers' runtime in front when the module has them.
loading=(env)
if [[ -n "$sanitize" ]]; then
    loading+=("LD_PRELOAD=$(cc -print-file-name=libasan.so) $(cc -print-file-name=libubsan.so)"
              "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
fi
"${loading[@]}" "$query_loaders" "$loader" >"$work/loaders.cache"
grep -q '"image/x-qpx" "application/x-qpl"' "$work/loaders.cache" ||
    fail "the loaders cache does not name the types: $(cat "$work/loaders.cache")"
mkdir -p "$work/share/mime/packages" "$work/home"
cp "$mime_xml" "$work/share/mime/packages/"
update-mime-database "$work/share/mime" 2>/dev/null
export GDK_PIXBUF_MODULE_FILE="$work/loaders.cache" XDG_DATA_DIRS="$work/share:/usr/share"
export XDG_DATA_HOME="$work/home/share" HOME="$work/home"

cd "$work"
cases=$work/cases.txt
: >"$cases"
same() { printf 'same\t%s\t%s\n' "$1" "$2" >>"$cases"; }
# A picture away from the screen's corner, so that the screen around it counts, in each
# kind of mode: CGA 4 and 2 colours, EGA, VGA 16 and 256; packed pixels; palette blocks,
# which are loaded on top of the mode's colours.
convert -size 96x60 gradient:red-blue -fill yellow -draw 'rectangle 10,10 40,30' swatch.png
encodings=("1 m1" "2 m2" "7 m7" "9 m9" "12 m12" "13 m13" "12 packed --packed"
           "12 palette12 --palette" "13 palette13 --palette")
for encoding in "${encodings[@]}"; do
    read -r mode name options <<<"$encoding"
    # shellcheck disable=SC2086 # the options are words
    "$qpx" encode swatch.png -o "$name.qpx" --mode "$mode" --home 8,6 $options
    "$qpx" render "$name.qpx" --rgb -o "$name.png"
    same "$name.qpx" "$name.png"
done
# A picture is known by its content, whatever its name.
cp m12.qpx picture-without-a-type
same picture-without-a-type m12.png
# A library opens as its first picture, not another.
cp "$demo_library" ORLAVE.QPL
"$qpx" render ORLAVE.QPL PAGE0 --rgb -o library0.png
"$qpx" render ORLAVE.QPL PAGE1 --rgb -o library1.png
same ORLAVE.QPL library0.png
printf 'differ\t%s\t%s\n' ORLAVE.QPL library1.png >>"$cases"
"$qpx" pack mixed.qpl FIRST=palette13.qpx SECOND=m1.qpx
same mixed.qpl palette13.png

# Damaged files: cut short at the header, in the parcels, in a library's directory and in its
# first picture; a text that begins with the mark; nothing at all.
head -c 40 m12.qpx >header-cut.qpx
head -c "$(($(stat -c %s palette13.qpx) / 2))" palette13.qpx >parcels-cut.qpx
head -c 20 ORLAVE.QPL >directory-cut.qpl
head -c 2000 ORLAVE.QPL >picture-cut.qpl
printf 'QPX pictures are drawn by qpx\n' >text.qpx
: >empty.qpl
damaged=(header-cut.qpx parcels-cut.qpx directory-cut.qpl picture-cut.qpl text.qpx empty.qpl)
for file in "${damaged[@]}"; do printf 'error\t%s\n' "$file" >>"$cases"; done

failures=$("${loading[@]}" "$python" "$here/check_pixbufs.py" "$cases" 2>&1) ||
    fail "through python3-gi: $failures"

# gdk-pixbuf-thumbnailer: a thumbnail as large as asked on its longer side; a damaged file is
# refused with a status of its own, not a signal.
for file in m12.qpx ORLAVE.QPL; do
    rm -f thumbnail.png
    if ! said=$("${loading[@]}" gdk-pixbuf-thumbnailer -s 64 "$file" thumbnail.png 2>&1); then
        fail "gdk-pixbuf-thumbnailer $file: $said"
        continue
    fi
    size=$("$python" -c 'import sys, gi; gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
p = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1]); print(p.get_width(), p.get_height())' thumbnail.png)
    [[ "$size" == "64 48" ]] || fail "gdk-pixbuf-thumbnailer $file: a thumbnail of $size, not 64 48"
done
for file in parcels-cut.qpx picture-cut.qpl; do
    thumbnailed=0
    "${loading[@]}" gdk-pixbuf-thumbnailer -s 64 "$file" damaged.png >/dev/null 2>&1 || thumbnailed=$?
    ((thumbnailed != 0 && thumbnailed < 128)) ||
        fail "gdk-pixbuf-thumbnailer $file: status $thumbnailed, not a refusal"
done
exit $status
