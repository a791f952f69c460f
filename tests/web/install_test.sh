#!/usr/bin/env bash
# make install's layout, staged with DESTDIR under a prefix of its own: the programs, their
# manual pages, the desktop entry and icon, the demo catalogue; no installed file holds the
# build folder's path, and the installed programs find their companions (the windowed twins,
# the window module, the web player) from where they lie; the desktop launcher starts the
# catalogue in a folder of the user's own; make uninstall removes it all again.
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

# No installed file names the build folder: an installed program that looked there for a
# companion would run whatever lies there once the build folder is gone.
for build_path in "$(cd "$build_dir" && pwd)" "$(cd "$build_dir" && pwd -P)"; do
    named=$(grep -rlF -- "$build_path" "$root" || true)
    [[ -z "$named" ]] || fail "these installed files hold the build folder's path $build_path: $named"
done

# Programs linked whole hand a window over to their windowed twins, installed beside the
# window module; the build lays them out in the same folder under the build folder.
module_dir=$(dirname "$(find "$root" -name orlave-window.so)")
companions=${module_dir#"$root/"}
for program in orlave qpx; do
    twin=$program-windowed
    [[ -x "$build_dir/$companions/$twin" ]] || continue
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

# A window goes from each installed program (through its twin, where it has one) to the
# installed window module: with a video driver SDL does not have, the module itself is what
# says it cannot open a display. The dynamic loader names the module that was loaded.
for program in orlave qpx; do
    case $program in
        orlave) run=("$root/bin/orlave" --mute) ;;
        qpx) run=("$root/bin/qpx" view "$stage/view/ORLAVE.QPL") ;;
    esac
    said=$(cd "$stage/view" && env -i SDL_VIDEODRIVER=no-such-driver LD_DEBUG=files "${run[@]}" 2>&1) && status_of_run=0 || status_of_run=$?
    [[ $status_of_run -eq 2 && "$said" == *"$program: cannot open a display: "* ]] ||
        fail "the installed $program did not reach the window module (status $status_of_run): $said"
    # Where the program opens windows itself, it is linked whole with no loader to say it.
    if [[ -x "$module_dir/$program-windowed" ]]; then
        [[ "$said" == *"file=$module_dir/orlave-window.so "* ]] ||
            fail "the installed $program-windowed did not load the installed module: $said"
    fi
done

# The entry names the launcher by its final path, without the staging folder.
entry="$root/share/applications/orlave.desktop"
grep -qx "Exec=$prefix/libexec/orlave/orlave-launch" "$entry" || fail "desktop entry: $(grep Exec "$entry")"
grep -qx "Icon=orlave" "$entry" || fail "desktop entry names no icon orlave"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
fi

# The web player, when the build has one (in share/orlave/web under the build folder, as
# installed): an installed orlave, and its installed twin, export it beside the page.
if [[ -f "$build_dir/share/orlave/web/play.html" ]]; then
    player_files=(play.html player.js orlave.js orlave.wasm orlave.wasm.js)
    for file in "${player_files[@]}"; do
        [[ -f "$root/share/orlave/web/$file" ]] || fail "not installed: share/orlave/web/$file"
    done
    mkdir -p "$stage/catalogue"
    cp "$root/share/orlave/demo/ORLAVE.QPL" "$root/share/orlave/demo/ORLAVE.CAT" "$stage/catalogue/"
    exporters=("$root/bin/orlave")
    [[ -x "$module_dir/orlave-windowed" ]] && exporters+=("$module_dir/orlave-windowed")
    for exporter in "${exporters[@]}"; do
        exported="$stage/exported-$(basename "$exporter")"
        (cd "$stage/catalogue" && env -i "$exporter" --export "$exported") ||
            fail "the installed ${exporter#"$root/"} --export failed"
        for file in "${player_files[@]}"; do
            cmp -s "$root/share/orlave/web/$file" "$exported/$file" ||
                fail "the installed ${exporter#"$root/"} --export wrote no $file from share/orlave/web"
        done
    done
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
