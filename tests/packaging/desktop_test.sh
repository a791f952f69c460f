#!/usr/bin/env bash
# QPX pictures on the desktop, from a DESTDIR install: the shared MIME database finds both
# types (a picture by its content, renamed to .bin, and not a text that begins with the
# mark), with a picture's icon for a library; the thumbnailer's own Exec line, run as a file
# manager runs it, makes a thumbnail of the right size and colours (and nothing for a
# damaged file); the viewer entry declares the types; file -m names a picture and no text;
# the AppStream metadata validates with the entries it names; and the windows of both
# programs have the class their entry's StartupWMClass names, and an icon.
#
#   desktop_test.sh BUILD_DIR
set -euo pipefail
# shellcheck source=../e2e/window_support.sh
source "$(dirname "$0")/../e2e/window_support.sh"

# Inside an X server of its own: each program's window, by its title, has the class $3...
# and an icon.
if [[ "${1:-}" == --windows ]]; then
    root=$2 work=$3
    shift 3
    for case in "$@"; do
        IFS='|' read -r title class command <<<"$case"
        read -ra run <<<"$command"
        (cd "$work" && exec env -i DISPLAY="$DISPLAY" HOME="$work" "${run[@]}" --mute) >"$work/window.log" 2>&1 &
        program=$!
        if window=$(find_window "$title"); then
            said=$(xprop -id "$window" WM_CLASS)
            [[ "$said" == "WM_CLASS(STRING) = \"$class\", \"$class\"" ]] ||
                echo "the window '$title' has the class $said, not $class"
            # Waited for as a state: under load the property may be read before it is there.
            deadline=$((SECONDS + 30))
            until xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -q 'Icon (64 x 64)'; do
                if ((SECONDS >= deadline)); then
                    echo "the window '$title' has no 64 x 64 icon"
                    break
                fi
                sleep 0.05
            done
        else
            echo "no window '$title' appeared: $(cat "$work/window.log")"
        fi
        kill "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
    done
    exit 0
fi

build_dir=$1
prefix=/opt/orlave-desktop-test
for tool in update-mime-database xdg-mime gio file convert appstreamcli Xvfb xdotool xprop; do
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
# What the mark alone would take for pictures: a text that begins with it, and a header
# with 13 parcels. Pictures at the edges of what the content test takes: ten parcels, and
# a rectangle in the bottom right corner of the screen.
printf 'QPX pictures\nThe catalogue draws its pages from QPX pictures.\n' >"$work/notes"
{ printf 'QPX\0\0\x0c'; head -c 200 /dev/zero; } >"$work/thirteen-parcels"
"$qpx" encode "$work/in.png" -o "$work/ten-parcels.qpx" --mode 13 --parcel-bytes 24
"$qpx" encode "$work/in.png" -o "$work/corner.qpx" --mode 12 --packed --home 560,440
mv "$work/ten-parcels.qpx" "$work/ten-parcels.bin"
mv "$work/corner.qpx" "$work/corner.bin"
[[ "$(od -An -tu1 -j5 -N1 "$work/ten-parcels.bin")" -eq 9 ]] || fail "ten-parcels.bin has not ten parcels"

# The types, as a file manager asks for them: the desktop's MIME database, here only the
# staged one.
filetype() {
    XDG_DATA_DIRS="$share" XDG_DATA_HOME="$stage/no-home" XDG_CURRENT_DESKTOP=GNOME \
        xdg-mime query filetype "$1"
}
for case in picture.qpx=image/x-qpx picture.bin=image/x-qpx pictures.qpl=application/x-qpl \
            ten-parcels.bin=image/x-qpx corner.bin=image/x-qpx notes=text/plain \
            thirteen-parcels=application/octet-stream; do
    file=${case%%=*} want=${case#*=}
    got=$(filetype "$work/$file" || true)
    [[ "$got" == "$want" ]] || fail "xdg-mime calls $file '$got', not $want"
done
# A file manager shows a library with a picture's icon.
icons=$(XDG_DATA_DIRS="$share" XDG_DATA_HOME="$stage/no-home" gio info -a standard::icon "$work/pictures.qpl")
[[ "$icons" == *"standard::icon: "*"image-x-generic"* ]] || fail "gio gives a library the icons: $icons"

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
"$qpx" encode "$work/in.png" -o "$work/top-left.qpx" --mode 9
named=$(file -b -m "$share/orlave/magic" "$work/top-left.qpx")
[[ "$named" == "QPX picture, mode 9 (EGA 640 x 350, 16 colours), 80 x 40" ]] || fail "file -m says: $named"
for case in "ten-parcels.bin|QPX picture, mode 13 (VGA 320 x 200, 256 colours), 80 x 40" \
            "corner.bin|QPX picture, mode 12 (VGA 640 x 480, 16 colours), 560,440 to 639,479, packed pixels" \
            "notes|ASCII text" "thirteen-parcels|data"; do
    file=${case%%|*} want=${case#*|}
    named=$(file -b -m "$share/orlave/magic" "$work/$file")
    [[ "$named" == "$want" ]] || fail "file -m calls $file '$named', not '$want'"
done

# The AppStream metadata, with the installed tree it describes (the desktop entry it
# launches); its newest release is the programs' version, and it names the types the MIME
# package defines.
appstreamcli validate-tree --no-net --strict --pedantic "$root" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"
metainfo="$share/metainfo/org.orlave.catalogue.metainfo.xml"
newest=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[[ "qpx $newest" == "$("$qpx" --version)" ]] || fail "the metadata's newest release is $newest, not $("$qpx" --version)"
provided=$(grep -o '<mediatype>[^<]*' "$metainfo" | cut -d'>' -f2 | sort | tr '\n' ' ')
defined=$(grep -o '<mime-type type="[^"]*"' "$share/mime/packages/orlave-qpx.xml" | cut -d'"' -f2 | sort | tr '\n' ' ')
[[ "$provided" == "$defined" ]] || fail "the metadata provides the types $provided, not $defined"

# The windows, each with the class its entry's StartupWMClass names.
class_of() { sed -n 's/^StartupWMClass=//p' "$share/applications/$1"; }
mkdir -p "$work/catalogue"
cp "$share/orlave/demo/ORLAVE.QPL" "$share/orlave/demo/ORLAVE.CAT" "$work/catalogue/"
said=$(run_in_xvfb "$0" --windows "$root" "$work/catalogue" \
    "^Orlave\$|$(class_of orlave.desktop)|$root/bin/orlave" \
    "^qpx view|$(class_of qpx-view.desktop)|$root/bin/qpx view ORLAVE.QPL" 2>&1) ||
    fail "the windows' check failed: $said"
[[ -z "$said" ]] || fail "$said"
exit $status
