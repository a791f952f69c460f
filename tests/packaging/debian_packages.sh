#!/usr/bin/env bash
# The Debian packages as a user meets them: built by scripts/make-deb, unpacked into a root
# of their own with dpkg-deb -x, and their programs run from there; lintian, when installed,
# finds no error in them (its warnings are listed).
#
#   debian_packages.sh SOURCE_DIR WORK_DIR QPX
#
# QPX is the test build's own qpx, whose render the packaged one must match byte for byte.
# KEEP_ROOT=1 leaves the unpacked root behind, to look at after a failure.
set -euo pipefail
source_dir=$1
work=$2
build_qpx=$3

for tool in dpkg-deb dpkg-architecture dpkg-shlibdeps dpkg-buildflags file; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian's dpkg-dev, file)"
        exit 77
    fi
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

out=$work/deb
rm -rf "$out"
# The packages as make deb builds them, whatever flags the test build was given.
unset CMAKE_FLAGS
"$source_dir/scripts/make-deb" "$out" "$work/deb-build" >"$work/make-deb.log" 2>&1 ||
    { tail -n 40 "$work/make-deb.log" >&2; fail "scripts/make-deb failed"; }

version=$(sed -n 's/^project(orlave VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
deb() { echo "$out/${1}_${version}_$arch.deb"; }

root=$(mktemp -d "$work/root.XXXXXX")
trap '[[ -n ${KEEP_ROOT:-} ]] || rm -rf "$root"' EXIT
packages=(orlave qpx libqpx0 libqpx-dev gdk-pixbuf-loader-qpx)
for package in "${packages[@]}"; do
    [[ -f $(deb "$package") ]] || fail "no package $package"
    dpkg-deb -x "$(deb "$package")" "$root"
    # Each package's files are root's and it carries Debian's documentation files.
    if dpkg-deb -c "$(deb "$package")" | awk '$2 != "root/root"' | grep -q .; then
        fail "$package has files not owned by root"
    fi
    for doc in copyright changelog.gz; do
        [[ -f "$root/usr/share/doc/$package/$doc" ]] || fail "$package has no $doc"
    done
done

# What goes where: each file in the package that Debian's splitting puts it in.
check_contents() {
    local package=$1 path
    shift
    local listing
    listing=$(dpkg-deb -c "$(deb "$package")" | awk '{print $6}')
    for path in "$@"; do
        grep -qxF "./$path" <<<"$listing" || fail "$package lacks $path"
    done
}
check_contents libqpx0 "$lib/libqpx.so.$version"
check_contents libqpx-dev usr/include/qpx.h "$lib/libqpx.a" "$lib/pkgconfig/qpx.pc" \
    usr/share/man/man3/libqpx.3.gz
check_contents qpx usr/bin/qpx usr/share/man/man1/qpx.1.gz usr/share/mime/packages/orlave-qpx.xml
check_contents orlave usr/bin/orlave usr/share/orlave/demo/ORLAVE.QPL
check_contents gdk-pixbuf-loader-qpx \
    "$lib/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-qpx.so"
[[ $(readlink "$root/$lib/libqpx.so.0") == "libqpx.so.$version" ]] ||
    fail "libqpx0's soname link is not libqpx.so.0 -> libqpx.so.$version"
[[ $(readlink "$root/$lib/libqpx.so") == "libqpx.so.0" ]] ||
    fail "libqpx-dev's link is not libqpx.so -> libqpx.so.0"
# Packages named for their shared library say so to the packages linked against it.
[[ $(dpkg-deb --ctrl-tarfile "$(deb libqpx0)" | tar -xOf - ./shlibs) == "libqpx 0 libqpx0 (>= $version)" ]] ||
    fail "libqpx0's shlibs file"

# The programs link the system's shared libpng (and through it zlib), and their packages
# depend on its package, found by dpkg-shlibdeps.
for program in usr/bin/qpx usr/bin/orlave "$lib/libqpx.so.$version"; do
    readelf -d "$root/$program" | grep -q 'NEEDED.*\[libpng16\.so\.16\]' ||
        fail "$program does not link the shared libpng"
done
for package in qpx orlave libqpx0 gdk-pixbuf-loader-qpx; do
    depends=$(dpkg-deb -f "$(deb "$package")" Depends)
    [[ $depends == *"libpng16-16 "* && $depends == *"libc6 "* ]] ||
        fail "$package's Depends lacks libpng16-16 or libc6: $depends"
done
# Not linked whole, the programs open their windows themselves: they link SDL2, and their
# packages depend on its package.
for program in qpx orlave; do
    readelf -d "$root/usr/bin/$program" | grep -q 'NEEDED.*\[libSDL2-2\.0\.so\.0\]' ||
        fail "$program does not link SDL2"
    [[ $(dpkg-deb -f "$(deb "$program")" Depends) == *"libsdl2-2.0-0 "* ]] ||
        fail "$program's Depends lacks libsdl2-2.0-0: $(dpkg-deb -f "$(deb "$program")" Depends)"
done
[[ $(dpkg-deb -f "$(deb libqpx-dev)" Depends) == *"libqpx0 (= $version)"* ]] ||
    fail "libqpx-dev does not depend on libqpx0 of its own version"

# The programs, run from the unpacked root.
qpx=$root/usr/bin/qpx
[[ $("$qpx" --version) == "qpx $version" ]] || fail "qpx --version: $("$qpx" --version)"
demo=$root/usr/share/orlave/demo
"$qpx" render "$demo/ORLAVE.QPL" PAGE1 --rgb -o "$root/page1.png" || fail "qpx render"
"$build_qpx" render "$demo/ORLAVE.QPL" PAGE1 --rgb -o "$root/page1-build.png"
cmp -s "$root/page1.png" "$root/page1-build.png" ||
    fail "the packaged qpx renders PAGE1 unlike the test build's qpx"

catalogue=$root/catalogue
mkdir "$catalogue"
cp "$demo/ORLAVE.QPL" "$demo/ORLAVE.CAT" "$catalogue/"
chmod u+w "$catalogue"/*
(cd "$catalogue" && timeout 60 "$root/usr/bin/orlave" --headless --keys "PgDn Esc x" --shots shots) ||
    fail "orlave --headless"
grep -q 'key x read' "$catalogue/shots/events.txt" || fail "orlave did not read the key script"
[[ -f "$catalogue/shots/0002.png" ]] || fail "orlave took no shot after PgDn"
# The desktop menu's launcher finds the programs from where it lies.
launched=$root/launched
ORLAVE_CATALOGUE=$launched timeout 60 "$root/usr/libexec/orlave/orlave-launch" --headless \
    --keys "PgDn Esc x" --shots "$root/launched-shots" || fail "orlave-launch"
[[ -f "$launched/ORLAVE.QPL" ]] || fail "orlave-launch made no catalogue folder"

# libqpx-dev and libqpx0: a C program built with pkg-config against the unpacked root.
if command -v cc >/dev/null && command -v pkg-config >/dev/null; then
    cat >"$root/open.c" <<'C'
#include <qpx.h>
#include <stdio.h>
int main(int argc, char **argv) {
    qpx_file *file;
    qpx_error error;
    if (argc < 2 || qpx_open_path(argv[1], &file, &error) != QPX_OK)
        return 1;
    printf("%s %d\n", qpx_version_string(), qpx_picture_count(file));
    qpx_close(file);
    return 0;
}
C
    pc=$root/$lib/pkgconfig
    read -r -a flags <<<"$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$pc pkg-config --cflags --libs qpx)"
    cc "$root/open.c" -o "$root/open" "${flags[@]}" || fail "a program does not build against libqpx-dev"
    readelf -d "$root/open" | grep -q 'NEEDED.*\[libqpx\.so\.0\]' || fail "the program does not link libqpx.so.0"
    [[ $(LD_LIBRARY_PATH=$root/$lib "$root/open" "$demo/ORLAVE.QPL") == "$version 3" ]] ||
        fail "the program does not open the demo library through libqpx0"
fi

# The loader: gdk-pixbuf registers it, with the two types it declares.
query=/usr/lib/$multiarch/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders
if [[ -x $query ]]; then
    "$query" "$root/$lib/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-qpx.so" >"$root/loaders.cache"
    grep -qF '"image/x-qpx"' "$root/loaders.cache" ||
        fail "gdk-pixbuf does not register the loader: $(cat "$root/loaders.cache")"
    # A picture, with the types qpx's package teaches the desktop (what Debian's trigger of
    # shared-mime-info does on install), opens through the loader as qpx renders it.
    if command -v update-mime-database >/dev/null &&
        /usr/bin/python3 -c 'import gi; gi.require_version("GdkPixbuf", "2.0")' 2>/dev/null; then
        update-mime-database "$root/usr/share/mime" >/dev/null 2>&1
        "$qpx" encode "$root/page1.png" -o "$root/page1.qpx" --mode 12 || fail "qpx encode"
        "$qpx" render "$root/page1.qpx" --rgb -o "$root/page1-again.png"
        XDG_DATA_DIRS=$root/usr/share:/usr/share GDK_PIXBUF_MODULE_FILE=$root/loaders.cache \
            /usr/bin/python3 - "$root/page1.qpx" "$root/page1-again.png" <<'PYTHON' ||
import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
def pixels(path):
    p = GdkPixbuf.Pixbuf.new_from_file(path)
    return (p.get_width(), p.get_height(), p.get_n_channels(), p.get_rowstride(),
            p.get_pixels())
sys.exit(0 if pixels(sys.argv[1]) == pixels(sys.argv[2]) else 1)
PYTHON
            fail "the packaged loader does not open a picture as qpx renders it"
    fi
fi

if command -v lintian >/dev/null; then
    report=$(for package in "${packages[@]}"; do lintian --pedantic "$(deb "$package")" 2>&1; done |
             grep -v 'running with root privileges' || true)
    if [[ -n $report ]]; then
        echo "lintian:"
        echo "$report"
    fi
    if grep -q '^E:' <<<"$report"; then fail "lintian reports errors"; fi
else
    echo "lintian is not installed: the packages were not checked by it"
fi
echo "PASS: the Debian packages in $out"
