#!/usr/bin/env bash
# make install's layout, staged with DESTDIR under a prefix of its own: the programs, their
# manual pages, the desktop entry and icon, the demo catalogue; the desktop launcher starts
# the catalogue in a folder of the user's own; make uninstall removes it all again.
#
#   install_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir=$1 build_dir=$2 version=$3
prefix=/opt/orlave-install-test
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
status=0
fail() { echo "install_test: $*" >&2; status=1; }

DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
root="$stage$prefix"
for file in bin/orlave bin/qpx share/man/man1/orlave.1 share/man/man1/qpx.1 \
            share/applications/orlave.desktop share/icons/hicolor/scalable/apps/orlave.svg \
            share/orlave/demo/ORLAVE.QPL share/orlave/demo/ORLAVE.CAT libexec/orlave/orlave-launch; do
    [[ -f "$root/$file" ]] || fail "not installed: $file"
done
[[ -x "$root/bin/orlave" && -x "$root/bin/qpx" && -x "$root/libexec/orlave/orlave-launch" ]] ||
    fail "a program is not executable"

# Both programs print the one version of the build.
[[ "$("$root/bin/orlave" --version)" == "orlave $version" ]] || fail "orlave --version: $("$root/bin/orlave" --version)"
[[ "$("$root/bin/qpx" --version)" == "qpx $version" ]] || fail "qpx --version: $("$root/bin/qpx" --version)"

# Programs linked whole hand a window over to their windowed twins, installed beside the
# window module.
module_dir=$(dirname "$(find "$root" -name orlave-window.so)")
for program in orlave qpx; do
    twin=$program-windowed
    [[ -x "$build_dir/lib/orlave/$twin" ]] || continue
    if [[ -x "$module_dir/$twin" ]]; then
        [[ "$("$module_dir/$twin" --version)" == "$program $version" ]] ||
            fail "$twin --version: $("$module_dir/$twin" --version)"
    else
        fail "not installed beside the window module: $twin"
    fi
done
mkdir -p "$stage/view"
cp "$root/share/orlave/demo/ORLAVE.QPL" "$stage/view/"
"$root/bin/qpx" view "$stage/view/ORLAVE.QPL" --headless --mute --keys "PgDn Esc" ||
    fail "the installed qpx view did not end normally"

# The entry names the launcher by its final path, without the staging folder.
entry="$root/share/applications/orlave.desktop"
grep -qx "Exec=$prefix/libexec/orlave/orlave-launch" "$entry" || fail "desktop entry: $(grep Exec "$entry")"
grep -qx "Icon=orlave" "$entry" || fail "desktop entry names no icon orlave"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
fi

# The web player, when the build has one: an installed orlave exports it beside the page.
if [[ -f "$build_dir/web-player/play.html" ]]; then
    for file in play.html player.js orlave.js orlave.wasm orlave.wasm.js; do
        [[ -f "$root/share/orlave/web/$file" ]] || fail "not installed: share/orlave/web/$file"
    done
    mkdir -p "$stage/catalogue"
    cp "$root/share/orlave/demo/ORLAVE.QPL" "$root/share/orlave/demo/ORLAVE.CAT" "$stage/catalogue/"
    (cd "$stage/catalogue" && "$root/bin/orlave" --export "$stage/exported") || fail "the installed orlave --export failed"
    cmp -s "$root/share/orlave/web/orlave.wasm" "$stage/exported/orlave.wasm" ||
        fail "the installed orlave --export wrote no player beside the page"
fi

# The launcher copies the demo catalogue into the user's data folder once and runs there.
home="$stage/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME='' "$root/libexec/orlave/orlave-launch" --headless --mute --keys "x Esc x" ||
    fail "the launcher's catalogue did not end normally"
for file in ORLAVE.QPL ORLAVE.CAT; do
    cmp -s "$root/share/orlave/demo/$file" "$home/.local/share/orlave/catalogue/$file" ||
        fail "launcher: no copy of $file in the user's catalogue folder"
done

make -s -C "$source_dir" uninstall RELEASE_DIR="$build_dir" DESTDIR="$stage" PREFIX="$prefix" >/dev/null
left=$(cd "$stage" && find ".$prefix" -type f)
[[ -z "$left" ]] || fail "left after make uninstall: $left"
[[ ! -e "$root/share/orlave" && ! -e "$root/libexec/orlave" ]] || fail "make uninstall left the orlave folders"
exit $status
