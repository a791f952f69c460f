#!/usr/bin/env bash
# The web player's and the picture page's figures (bench/web_player.mjs) in the system's
# Chromium, with the playwright-core the browser tests pin, installed once into NODE_PREFIX.
# The picture page converts 500 pictures made here with QPX (by default the qpx of the build
# that SITE_DIR belongs to), against qpx convert -j 1 of the same files.
#
#   bench/web-player.sh [SITE_DIR] [NODE_PREFIX] [SECONDS] [JSON_OUT] [QPX]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${1:-build/bench/orlave/web}
node_prefix=${2:-build/bench/web-node}
seconds=${3:-10}
json=${4:-build/web-player.json}
qpx=${5:-$site/../qpx/qpx}

[[ -f "$site/play.html" ]] || { echo "web-player: no player in $site (run make bench)" >&2; exit 2; }
for tool in node npm; do
    command -v "$tool" >/dev/null || { echo "web-player: no $tool: run scripts/install-deps --test" >&2; exit 2; }
done
mkdir -p "$node_prefix"
cp "$here/../tests/web/package.json" "$here/../tests/web/package-lock.json" \
   "$here/../tests/web/chromium.mjs" "$here/../tests/web/static_server.mjs" \
   "$here/web_player.mjs" "$here/../tests/web/fixture_png.mjs" "$node_prefix/"
"$here/../tests/web/install_playwright.sh" "$node_prefix"
site=$(cd "$site" && pwd)
mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json")
[[ -x "$qpx" ]] || { echo "web-player: no qpx at $qpx" >&2; exit 2; }
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
node "$node_prefix/fixture_png.mjs" "$pictures/in.png" 200 120
"$qpx" encode "$pictures/in.png" --mode 12 --palette -o "$pictures/one.qpx"
mkdir "$pictures/in"
for n in $(seq -w 1 500); do cp "$pictures/one.qpx" "$pictures/in/P$n.QPX"; done
node "$node_prefix/web_player.mjs" "$site" "$seconds" "$json" "$qpx" "$pictures/in" "$pictures/out"
