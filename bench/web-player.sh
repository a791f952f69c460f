#!/usr/bin/env bash
# The web player's figures (bench/web_player.mjs) in the system's Chromium, with the
# playwright-core the browser tests pin, installed once into NODE_PREFIX.
#
#   bench/web-player.sh [SITE_DIR] [NODE_PREFIX] [SECONDS] [JSON_OUT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${1:-build/bench/orlave/web}
node_prefix=${2:-build/bench/web-node}
seconds=${3:-10}
json=${4:-build/web-player.json}

[[ -f "$site/play.html" ]] || { echo "web-player: no player in $site (run make bench)" >&2; exit 2; }
for tool in node npm; do
    command -v "$tool" >/dev/null || { echo "web-player: no $tool: run scripts/install-deps --test" >&2; exit 2; }
done
mkdir -p "$node_prefix"
cp "$here/../tests/web/package.json" "$here/../tests/web/package-lock.json" \
   "$here/../tests/web/chromium.mjs" "$here/../tests/web/static_server.mjs" \
   "$here/web_player.mjs" "$node_prefix/"
"$here/../tests/web/install_playwright.sh" "$node_prefix"
site=$(cd "$site" && pwd)
mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json")
node "$node_prefix/web_player.mjs" "$site" "$seconds" "$json"
