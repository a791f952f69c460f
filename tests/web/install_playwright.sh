#!/usr/bin/env bash
# The npm packages that package-lock.json pins (the browser tests' playwright-core, axe-core
# and fflate; the picture page's fflate), into the build tree: once per
# lockfile, so that later runs need neither the registry nor npm. The stamp, named by the
# lockfile's hash, is written only after a complete install. The browser tests run it first
# (they hold the web_node lock, so two never install at once).
#
#   install_playwright.sh NODE_PREFIX
set -euo pipefail
node_prefix=$1
lock_hash=$(sha256sum "$node_prefix/package-lock.json" | cut -c1-16)
stamp=$node_prefix/node_modules/.installed-$lock_hash
if [[ ! -f "$stamp" ]]; then
    rm -rf "$node_prefix/node_modules"
    npm ci --prefix "$node_prefix" --prefer-offline --no-audit --no-fund --loglevel=error
    touch "$stamp"
fi
