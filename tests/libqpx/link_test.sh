#!/usr/bin/env bash
# libqpx as another program gets it: make install staged with DESTDIR in a folder of its own
# puts the header, the shared library with its soname, the static library and qpx.pc in
# place; the README's example, compiled with cc against that install through pkg-config
# (PKG_CONFIG_SYSROOT_DIR points it into the staging folder), lists the demo catalogue and
# decodes its first page, linked with the shared library and once with the static one; the
# shared library exports nothing but its qpx_ functions.
#
# A sanitizer build's libraries need the sanitizers' run-time in the program too: with
# "sanitize" the example is built with them.
#
#   link_test.sh SOURCE_DIR BUILD_DIR DEMO_LIBRARY [sanitize]
set -euo pipefail
source_dir=$1 build_dir=$2 demo=$3 sanitize=${4:-}
flags=()
[[ -n "$sanitize" ]] && flags=("-fsanitize=address,undefined")
prefix=/opt/libqpx-link-test
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
status=0
fail() { echo "link_test: $*" >&2; status=1; }
command -v cc >/dev/null || { echo "link_test: no C compiler (cc) on PATH" >&2; exit 1; }
command -v pkg-config >/dev/null || { echo "link_test: no pkg-config on PATH" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" >/dev/null
root=$stage$prefix
[[ -f "$root/include/qpx.h" ]] || fail "not installed: include/qpx.h"
shared=$(find "$root" -name libqpx.so.0 -print -quit)
[[ -n "$shared" ]] || { echo "link_test: libqpx.so.0 is not installed" >&2; exit 1; }
libdir=$(dirname "$shared")
[[ -L "$libdir/libqpx.so" && -f "$libdir/libqpx.a" && -f "$libdir/pkgconfig/qpx.pc" ]] ||
    fail "not installed beside libqpx.so.0: libqpx.so, libqpx.a or pkgconfig/qpx.pc"
soname=$(readelf -d "$shared" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ "$soname" == libqpx.so.0 ]] || fail "the soname is '$soname', not libqpx.so.0"
grep -qx "prefix=$prefix" "$libdir/pkgconfig/qpx.pc" || fail "qpx.pc names another prefix: $(grep ^prefix= "$libdir/pkgconfig/qpx.pc")"

# Only the qpx_ functions are exported (the version node QPX_0 is no symbol of code).
exported=$(nm -D --defined-only "$shared" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | sort -u)
[[ -n "$exported" ]] || fail "libqpx.so exports nothing"
others=$(grep -v '^qpx_' <<<"$exported" || true)
[[ -z "$others" ]] || fail "libqpx.so exports symbols that are not qpx_ functions: $(head -5 <<<"$others")"

# The README's example, as a reader would copy it: the C block of its section on libqpx.
work=$stage/work
mkdir -p "$work"
awk '/^## Using QPX pictures in your own programs/ { in_section = 1; next }
     in_section && /^## / { exit }
     in_section && /^```c$/ { in_code = 1; next }
     in_code && /^```$/ { exit }
     in_code { print }' "$source_dir/README.md" > "$work/list.c"
[[ -s "$work/list.c" ]] || { echo "link_test: the README has no C example in its libqpx section" >&2; exit 1; }

export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
# shellcheck disable=SC2046 # pkg-config's words are meant to be split
cc "${flags[@]}" -std=c99 -Wall -Wextra -pedantic -Werror "$work/list.c" -o "$work/list" $(pkg-config --cflags --libs qpx) ||
    fail "the README's example does not build with pkg-config --cflags --libs qpx"
# As the README says to link it statically.
# shellcheck disable=SC2046
cc "${flags[@]}" "$work/list.c" -o "$work/list-static" $(pkg-config --cflags qpx) \
    "$(pkg-config --variable=libdir qpx)/libqpx.a" $(pkg-config --static --libs-only-l libpng zlib libdeflate) -lstdc++ -lm ||
    fail "the README's example does not build with the static library"

check_run() { # PROGRAM
    local said
    said=$(LD_LIBRARY_PATH=$libdir "$1" "$demo" 2>&1) || { fail "$(basename "$1") failed: $said"; return; }
    # The kind with its reason, the three pages, and the first one decoded.
    grep -qx 'library (its directory makes sense)' <<<"$said" || fail "$(basename "$1") said: $said"
    [[ $(grep -cE '^PAGE[0-2] +mode 12, [0-9]+ x [0-9]+ at [0-9]+,[0-9]+$' <<<"$said") == 3 ]] ||
        fail "$(basename "$1") listed: $said"
    grep -qE '^[0-9]+ x [0-9]+, first pixel [0-9]+ [0-9]+ [0-9]+$' <<<"$said" || fail "$(basename "$1") decoded: $said"
}
if [[ -x "$work/list" ]]; then
    check_run "$work/list"
    # It ran above with only the staged library folder to find libqpx.so.0 in; it must need
    # that library by its soname (read from the file: ldd runs the program, which a sanitizer
    # build's run-time may refuse to do).
    readelf -d "$work/list" | grep -q 'NEEDED.*\[libqpx\.so\.0\]' ||
        fail "list does not need libqpx.so.0: $(readelf -d "$work/list" | grep NEEDED)"
fi
if [[ -x "$work/list-static" ]]; then
    check_run "$work/list-static"
    ! readelf -d "$work/list-static" | grep -q 'NEEDED.*libqpx' || fail "list-static links libqpx.so"
fi
exit $status
