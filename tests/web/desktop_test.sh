#!/usr/bin/env bash
# QPX pictures on the desktop, from a DESTDIR install: the shared MIME database finds both
# types (a picture by its content, renamed to .bin), the thumbnailer's own Exec line, run as
# a file manager runs it, makes a thumbnail of the right size and colours (and nothing for a
# damaged file), the viewer entry declares the types, and file -m names a picture.
#
#   desktop_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
prefix=/opt/orlave-desktop-test
for tool in update-mime-database xdg-mime gio file convert; do
    command -v "$tool" >/dev/null || { echo "desktop_test: $tool is missing: run scripts/install-deps --test" >&2; exit 1; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
status=0
fail() { echo "desktop_test: $*" >&2; status=1; }

DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
root="$stage$prefix"
share="$root/share"
for file in mime/packages/orlave-qpx.xml thumbnailers/qpx.thumbnailer \
            applications/qpx-view.desktop orlave/magic; do
    [[ -f "$share/$file" ]] || fail "not installed: share/$file"
done
XDG_DATA_DIRS="$share" update-mime-database "$share/mime"

# A mode 13 picture, red on the left and blue on the right, with its own palette; a
# library of it; the picture again under a name that says nothing; and a damaged one.
work="$stage/work"
mkdir -p "$work"
qpx="$root/bin/qpx"
convert -size 40x40 xc:'#FF0000' -size 40x40 xc:'#0000FF' +append "PNG24:$work/in.png"
"$qpx" encode "$work/in.png" -o "$work/picture.qpx" --mode 13 --palette --home 100,50 --verify
"$qpx" pack "$work/pictures.qpl" FIRST="$work/picture.qpx"
cp "$work/picture.qpx" "$work/picture.bin"
head -c 300 "$work/picture.qpx" >"$work/damaged.qpx"

# The types, as a file manager asks for them: the desktop's MIME database, here only the
# staged one.
filetype() {
    XDG_DATA_DIRS="$share" XDG_DATA_HOME="$stage/no-home" XDG_CURRENT_DESKTOP=GNOME \
        xdg-mime query filetype "$1"
}
for case in picture.qpx=image/x-qpx picture.bin=image/x-qpx pictures.qpl=application/x-qpl; do
    file=${case%%=*} want=${case#*=}
    got=$(filetype "$work/$file" || true)
    [[ "$got" == "$want" ]] || fail "xdg-mime calls $file '$got', not $want"
done

# The thumbnailer's Exec line with its fields filled in as a file manager fills them, run
# without a shell: %s the size, %i the input, %o the output, %u the input's URI.
thumbnail() {
    local input=$1 output=$2 line word
    line=$(sed -n 's/^Exec=//p' "$share/thumbnailers/qpx.thumbnailer")
    local -a command=()
    for word in $line; do
        case $word in
        %s) command+=(64) ;;
        %i) command+=("$input") ;;
        %o) command+=("$output") ;;
        %u) command+=("file://$input") ;;
        *) command+=("$word") ;;
        esac
    done
    "${command[@]}"
}
grep -qx "MimeType=image/x-qpx;application/x-qpl;" "$share/thumbnailers/qpx.thumbnailer" ||
    fail "the thumbnailer names other types: $(grep MimeType "$share/thumbnailers/qpx.thumbnailer")"
grep -qx "TryExec=$prefix/bin/qpx" "$share/thumbnailers/qpx.thumbnailer" ||
    fail "the thumbnailer does not name qpx by its installed path"
# The staged qpx stands in for the installed one, which is not there yet.
sed -i "s|$prefix/bin/qpx|$qpx|" "$share/thumbnailers/qpx.thumbnailer"
colour_at() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
for input in picture.bin pictures.qpl; do
    out="$work/$input.png"
    thumbnail "$work/$input" "$out" || { fail "the thumbnailer failed on $input"; continue; }
    # 80 x 40 pixels of a 320 x 200 screen are 160 x 96 at 4:3; shrunk to fit 64: 64 x 38.
    size=$(identify -format '%w x %h' "$out")
    [[ "$size" == "64 x 38" ]] || fail "$input: thumbnail of $size, not 64 x 38"
    [[ "$(colour_at "$out" 5 20)" == "#FF0000" ]] || fail "$input: left of the thumbnail is $(colour_at "$out" 5 20), not red"
    [[ "$(colour_at "$out" 60 20)" == "#0000FF" ]] || fail "$input: right of the thumbnail is $(colour_at "$out" 60 20), not blue"
done
if thumbnail "$work/damaged.qpx" "$work/damaged.png" 2>/dev/null; then
    fail "the thumbnailer succeeded on a damaged picture"
fi
[[ ! -e "$work/damaged.png" ]] || fail "the thumbnailer left an output for a damaged picture"

# The viewer's entry opens both types with qpx view.
entry="$share/applications/qpx-view.desktop"
grep -qx "MimeType=image/x-qpx;application/x-qpl;" "$entry" || fail "qpx-view.desktop declares no types"
grep -qx "Exec=$prefix/bin/qpx view %f" "$entry" || fail "qpx-view.desktop: $(grep Exec "$entry")"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused qpx-view.desktop"
fi

# file(1) with the installed magic names the picture, its mode and its size.
named=$(file -b -m "$share/orlave/magic" "$work/picture.bin")
[[ "$named" == "QPX picture, mode 13 (VGA 320 x 200, 256 colours), 100,50 to 179,89, with a palette block" ]] ||
    fail "file -m says: $named"
"$qpx" encode "$work/in.png" -o "$work/corner.qpx" --mode 9
named=$(file -b -m "$share/orlave/magic" "$work/corner.qpx")
[[ "$named" == "QPX picture, mode 9 (EGA 640 x 350, 16 colours), 80 x 40" ]] || fail "file -m says: $named"
exit $status
