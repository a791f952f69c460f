#!/usr/bin/env bash
# make install's layout, staged with DESTDIR under a prefix of its own: the programs, their
# manual pages, libqpx (header, libraries, qpx.pc, manual page), the desktop entry and icon, the AppStream metadata, the shell completions,
# the demo catalogue; no installed file holds the build folder's path, and the installed
# programs find their companions (the windowed twins, the web player) from where they lie,
# and the program that opens a window loads SDL2 itself; the desktop launcher starts the catalogue in a folder of the user's
# own; bash-completion finds the completions, which know every command and option; make
# uninstall with another PREFIX removes nothing, with the install's PREFIX all of it. Then
# an install without DESTDIR into a folder of its own: it updates the MIME database and the
# desktop entries' cache of types, and make uninstall takes the types out of both again.
#
#   install_test.sh SOURCE_DIR BUILD_DIR VERSION [sanitize]
set -euo pipefail
source_dir=$1 build_dir=$2 version=$3 sanitize=${4:-}
prefix=/opt/orlave-install-test
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
status=0
fail() { echo "install_test: $*" >&2; status=1; }

DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
root="$stage$prefix"
for file in bin/orlave bin/qpx share/man/man1/orlave.1 share/man/man1/qpx.1 \
            share/applications/orlave.desktop share/icons/hicolor/scalable/apps/orlave.svg \
            share/metainfo/org.orlave.catalogue.metainfo.xml \
            share/bash-completion/completions/orlave share/bash-completion/completions/qpx \
            share/orlave/demo/ORLAVE.QPL share/orlave/demo/ORLAVE.CAT libexec/orlave/orlave-launch; do
    [[ -f "$root/$file" ]] || fail "not installed: $file"
done
# libqpx: its header and manual page, and in the platform's library folder the shared
# library with its soname and development links, the static library and qpx.pc.
for file in include/qpx.h share/man/man3/libqpx.3; do
    [[ -f "$root/$file" ]] || fail "not installed: $file"
done
libqpx=$(find "$root" -name libqpx.so.0 -print -quit)
if [[ -z "$libqpx" ]]; then
    fail "not installed: libqpx.so.0"
else
    for file in libqpx.so libqpx.a pkgconfig/qpx.pc; do
        [[ -e "$(dirname "$libqpx")/$file" ]] || fail "not installed beside libqpx.so.0: $file"
    done
fi
# The gdk-pixbuf loader, when built, in gdk-pixbuf's folder of loaders taken under the
# prefix; staged, it is not registered (a package's triggers do that).
pixbuf_loaders=
if pixbuf_dir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0 2>/dev/null) &&
   [[ -n "$(find "$build_dir" -name libpixbufloader-qpx.so -print -quit)" ]]; then
    pixbuf_loaders=${pixbuf_dir#"$(pkg-config --variable=prefix gdk-pixbuf-2.0)/"}
    [[ -f "$root/$pixbuf_loaders/libpixbufloader-qpx.so" ]] ||
        fail "not installed: $pixbuf_loaders/libpixbufloader-qpx.so"
    [[ ! -e "$root/$(dirname "$pixbuf_loaders")/loaders.cache" ]] ||
        fail "a staged install registered the gdk-pixbuf loader"
fi
[[ -x "$root/bin/orlave" && -x "$root/bin/qpx" && -x "$root/libexec/orlave/orlave-launch" ]] ||
    fail "a program is not executable"

# Both programs print the one version of the build.
[[ "$("$root/bin/orlave" --version)" == "orlave $version" ]] || fail "orlave --version: $("$root/bin/orlave" --version)"
[[ "$("$root/bin/qpx" --version)" == "qpx $version" ]] || fail "qpx --version: $("$root/bin/qpx" --version)"

# No installed file names the build folder: an installed program that looked there for a
# companion would run whatever lies there once the build folder is gone.
# The sanitizer build, which is never installed, keeps the path of each source file it
# instruments for its own error reports, the generated glyph table's among them.
if [[ -n "$sanitize" ]]; then
    echo "install_test: a sanitizer build names its sources: the build path is not looked for"
else
    for build_path in "$(cd "$build_dir" && pwd)" "$(cd "$build_dir" && pwd -P)"; do
        named=$(grep -rlF -- "$build_path" "$root" || true)
        [[ -z "$named" ]] || fail "these installed files hold the build folder's path $build_path: $named"
    done
fi

# Programs linked whole hand a window over to their windowed twins, installed in the
# companion folder (lib/orlave, under the install's library folder); the build lays them out
# in the same folder under the build folder. A build not linked whole has none.
twin_dir=
if built_twin=$(find "$build_dir" -name orlave-windowed -type f -print -quit) && [[ -n "$built_twin" ]]; then
    companions=$(dirname "${built_twin#"$build_dir/"}")
    twin_dir=$root/$companions
    for program in orlave qpx; do
        twin=$program-windowed
        if [[ -x "$twin_dir/$twin" ]]; then
            [[ "$("$twin_dir/$twin" --version)" == "$program $version" ]] ||
                fail "$twin --version: $("$twin_dir/$twin" --version)"
        else
            fail "not installed in the companion folder $companions: $twin"
        fi
    done
fi
mkdir -p "$stage/view"
cp "$root/share/orlave/demo/ORLAVE.QPL" "$stage/view/"
"$root/bin/qpx" view "$stage/view/ORLAVE.QPL" --headless --mute --keys "PgDn Esc" ||
    fail "the installed qpx view did not end normally"

# A window goes from each installed program (through its installed twin, where it has one)
# to SDL2: with a video driver SDL does not have, SDL itself is what says it cannot open a
# display, and the dynamic loader says that it loaded SDL2's shared library for the run.
for program in orlave qpx; do
    case $program in
        orlave) run=("$root/bin/orlave" --mute) ;;
        qpx) run=("$root/bin/qpx" view "$stage/view/ORLAVE.QPL") ;;
    esac
    said=$(cd "$stage/view" && env -i SDL_VIDEODRIVER=no-such-driver LD_DEBUG=files "${run[@]}" 2>&1) && status_of_run=0 || status_of_run=$?
    [[ $status_of_run -eq 2 && "$said" == *"$program: cannot open a display: "* ]] ||
        fail "the installed $program did not reach SDL (status $status_of_run): $said"
    [[ "$said" == *"file=libSDL2-2.0.so.0 [0];  needed by "* ]] ||
        fail "SDL2's library was not loaded for the installed $program's window: $said"
done

# The entry names the launcher by its final path, without the staging folder.
entry="$root/share/applications/orlave.desktop"
grep -qx "Exec=$prefix/libexec/orlave/orlave-launch" "$entry" || fail "desktop entry: $(grep Exec "$entry")"
grep -qx "Icon=orlave" "$entry" || fail "desktop entry names no icon orlave"
# Docks match the catalogue's window by its class (backends/window/window_identity.cpp).
grep -qx "StartupWMClass=orlave" "$entry" || fail "desktop entry: no StartupWMClass=orlave"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
fi

# The web player, when the build has one (in share/orlave/web under the build folder, as
# installed): an installed orlave, and its installed twin, export it beside the page.
if [[ -f "$build_dir/share/orlave/web/play.html" ]]; then
    player_files=(play.html player.js orlave.js orlave.wasm orlave.wasm.js
                  view.html view.js fflate.js qpxview.js qpxview.wasm qpxview.wasm.js)
    for file in "${player_files[@]}"; do
        [[ -f "$root/share/orlave/web/$file" ]] || fail "not installed: share/orlave/web/$file"
    done
    mkdir -p "$stage/catalogue"
    cp "$root/share/orlave/demo/ORLAVE.QPL" "$root/share/orlave/demo/ORLAVE.CAT" "$stage/catalogue/"
    exporters=("$root/bin/orlave")
    [[ -n "$twin_dir" ]] && exporters+=("$twin_dir/orlave-windowed")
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

# The completions as bash-completion loads them on the first Tab: from the completions
# folder under a data folder (the staged share/ alone here). Each case is a command line as
# typed up to the Tab (the word being completed last: nothing after a blank), and the words
# the completion must offer; a "!" before a word: must not offer it.
completion_cases() {
    # Every command, and every option its help lists, of qpx and of orlave.
    printf '%s\n' "qpx |info render encode pack extract convert thumbnail view"
    local command options
    for command in info render encode pack extract convert thumbnail view; do
        options=$("$root/bin/qpx" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ')
        printf '%s\n' "qpx $command -|$options"
    done
    options=$("$root/bin/orlave" --help | grep -o -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ')
    printf '%s\n' "orlave -|$options"
    # Values of options, written apart and with "=".
    printf '%s\n' "qpx render --mode |1 2 3 7 8 9 12 13" "qpx convert --mode=1|1 12 13 !2" \
        "qpx view --adapter |mda hercules cga ega vga" "orlave --renderer |software gpu" \
        "qpx convert -o |folder/ !page.png !picture.qpx" "orlave --export |folder/ !page.png" \
        "qpx extract --compression |fast best" "qpx render --compression best |ORLAVE.QPL !page.png"
    # The files a command takes at each place, past options and their values; a library's
    # pictures after it, in the case begun; a picture after a name in pack.
    printf '%s\n' "qpx render --mode 12 |ORLAVE.QPL picture.qpx folder/ !page.png" \
        "qpx render ORLAVE.QPL |PAGE0 PAGE1 PAGE2" "qpx view --scale 2 ORLAVE.QPL pa|page0 page1 page2" \
        "qpx encode |page.png folder/ !picture.qpx" "qpx thumbnail picture.qpx |page.png !picture.qpx" \
        "qpx pack out.qpl PAGE0=|picture.qpx !page.png"
}
completions="$stage/completions"
mkdir -p "$completions/folder"
cp "$root/share/orlave/demo/ORLAVE.QPL" "$completions/"
touch "$completions/picture.qpx" "$completions/page.png"
# shellcheck disable=SC2016 # the script is for the inner bash
completed=$(cd "$completions" && completion_cases | env -i PATH="$PATH" HOME="$stage/home" \
    XDG_DATA_HOME="$stage/no-data" XDG_DATA_DIRS="$root/share" bash -c '
    source /usr/share/bash-completion/bash_completion
    while IFS="|" read -r line expected; do
        # The program by its path, as it was installed; its completion is its name'"'"'s.
        name=${line%% *}
        COMP_LINE=$1/bin/$line COMP_POINT=${#COMP_LINE}
        # The words as bash splits them: at blanks, and around "=" ("--mode=1" is
        # --mode = 1); a word begun after a blank is empty, one begun after "=" is "=".
        read -ra typed <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && typed+=("")
        COMP_WORDS=()
        for word in "${typed[@]}"; do
            whole=$word
            while [[ $word == *=* ]]; do
                COMP_WORDS+=("${word%%=*}" "=")
                word=${word#*=}
            done
            [[ -n $word || $whole != *= ]] && COMP_WORDS+=("$word")
        done
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
        if ! complete -p "$name" &>/dev/null; then
            __load_completion "${COMP_WORDS[0]}" || { echo "no completion for $name"; continue; }
        fi
        function=$(complete -p "$name" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
        "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        # Folders come with the "/" the shell shows.
        offered=" "
        for reply in "${COMPREPLY[@]}"; do
            [[ -d $reply ]] && reply+=/
            offered+="$reply "
        done
        for word in $expected; do
            case $word in
            !*) [[ $offered != *" ${word#!} "* ]] || echo "$line: offers ${word#!}: $offered" ;;
            *) [[ $offered == *" $word "* ]] || echo "$line: does not offer $word: $offered" ;;
            esac
        done
    done' bash "$root" 2>&1) || fail "the completions' check failed: $completed"
[[ -z "$completed" ]] || fail "completions: $completed"

# Another prefix: nothing of this install lies under it, so nothing is removed, and make
# uninstall says where the install went. (A prefix that only begins like the install's is
# another prefix.)
installed=$(cd "$stage" && find ".$prefix" | sort)
for other in /opt/elsewhere "${prefix%-test}"; do
    if said=$(make -s -C "$source_dir" uninstall RELEASE_DIR="$build_dir" DESTDIR="$stage" PREFIX="$other" 2>&1); then
        fail "make uninstall PREFIX=$other succeeded: $said"
    fi
    [[ "$said" == *"PREFIX=$prefix"*"nothing was removed"* ]] || fail "make uninstall PREFIX=$other said: $said"
    [[ "$(cd "$stage" && find ".$prefix" | sort)" == "$installed" ]] || fail "make uninstall PREFIX=$other removed files"
done

make -s -C "$source_dir" uninstall RELEASE_DIR="$build_dir" DESTDIR="$stage" PREFIX="$prefix" >/dev/null
left=$(cd "$stage" && find ".$prefix" -type f)
[[ -z "$left" ]] || fail "left after make uninstall: $left"
[[ ! -e "$root/share/orlave" && ! -e "$root/libexec/orlave" && ! -e "$root/lib/orlave" ]] ||
    fail "make uninstall left the orlave folders"

# Installed for real (no DESTDIR), into a folder of its own: the MIME database knows the
# types and the desktop entries' cache offers the viewer for them; make uninstall (PREFIX
# with a trailing "/" is the same prefix) takes them out of both and leaves only the files
# the two databases consist of.
real="$stage/real"
env -u DESTDIR cmake --install "$build_dir" --prefix "$real" >/dev/null
for type in image/x-qpx application/x-qpl; do
    grep -q "^$type=.*qpx-view.desktop" "$real/share/applications/mimeinfo.cache" 2>/dev/null ||
        fail "install: the desktop entries' cache does not offer qpx-view.desktop for $type"
    grep -qx "$type" "$real/share/mime/types" 2>/dev/null || fail "install: the MIME database does not know $type"
done
# The gdk-pixbuf loader is registered in a cache of the prefix's own (gdk-pixbuf's own
# folder is not this prefix's), beside gdk-pixbuf's own loaders. A sanitizer build's loader
# cannot be loaded by gdk-pixbuf-query-loaders, which has no sanitizer runtime.
if [[ -n "$pixbuf_loaders" && -n "$sanitize" ]]; then
    echo "install_test: a sanitizer build's gdk-pixbuf loader is not registered: not looked for"
elif [[ -n "$pixbuf_loaders" ]]; then
    pixbuf_cache="$real/$(dirname "$pixbuf_loaders")/loaders.cache"
    grep -qxF "\"$real/$pixbuf_loaders/libpixbufloader-qpx.so\"" "$pixbuf_cache" 2>/dev/null ||
        fail "install: gdk-pixbuf's cache $pixbuf_cache does not list the installed loader"
    grep -q '"image/x-qpx" "application/x-qpl"' "$pixbuf_cache" 2>/dev/null ||
        fail "install: gdk-pixbuf's cache gives the loader no types"
fi
env -u DESTDIR make -s -C "$source_dir" uninstall RELEASE_DIR="$build_dir" PREFIX="$real/" >/dev/null
if grep -q "qpx-view.desktop" "$real/share/applications/mimeinfo.cache" 2>/dev/null; then
    fail "uninstall: the desktop entries' cache still offers qpx-view.desktop"
fi
if grep -qE "^(image/x-qpx|application/x-qpl)$" "$real/share/mime/types" 2>/dev/null; then
    fail "uninstall: the MIME database still knows the types"
fi
left=$(cd "$real" && find . -type f ! -path './share/mime/*' ! -path ./share/applications/mimeinfo.cache)
[[ -z "$left" ]] || fail "left after make uninstall without DESTDIR: $left"
exit $status
