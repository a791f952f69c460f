#!/usr/bin/env bash
# The Python package through Debian's Python and Pillow (python3-pil): installed with
# `pip install --target` into a temporary folder (built there without the network, from
# Debian's setuptools), or put on PYTHONPATH from the source folder when Debian's pip is not
# installed; QPX_LIBRARY names the build's libqpx. test_pillow.py then checks it against the
# real qpx. Under the sanitizers, their runtime is preloaded into python, which loads the
# instrumented library.
#
#   pillow_test.sh QPX LIBQPX PACKAGE_DIR DEMO_LIBRARY [sanitize]
set -euo pipefail
qpx=$1 libqpx=$2 package=$3 demo_library=$4 sanitize=${5:-}
python=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)
if ! "$python" -c 'import PIL.Image' 2>/dev/null; then
    echo "pillow_test: Debian's python3-pil is not installed: skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pip builds in a copy, so that the source folder gains no build/ or egg-info.
if "$python" -m pip --version >/dev/null 2>&1; then
    cp -r "$package" "$work/source"
    if ! "$python" -m pip install --quiet --no-index --no-build-isolation --no-cache-dir \
        --target "$work/site" "$work/source" >"$work/pip.log" 2>&1; then
        echo "pillow_test: pip install --target failed:" >&2
        cat "$work/pip.log" >&2
        exit 1
    fi
    [[ -f "$work/site/qpx/pillow.py" ]] || { echo "pillow_test: pip installed no qpx/pillow.py" >&2; exit 1; }
    export PYTHONPATH=$work/site
else
    echo "pillow_test: no pip for $python (python3-pip): the package tried from its source folder"
    export PYTHONPATH=$package
fi

loading=(env)
if [[ -n "$sanitize" ]]; then
    loading+=("LD_PRELOAD=$(cc -print-file-name=libasan.so) $(cc -print-file-name=libubsan.so)"
              "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
fi
mkdir "$work/cases"
cd "$work/cases"
QPX_BINARY=$qpx QPX_LIBRARY=$libqpx QPX_DEMO_LIBRARY=$demo_library QPX_INSTALLED=$PYTHONPATH \
    "${loading[@]}" "$python" -B "$here/test_pillow.py" 2>&1
