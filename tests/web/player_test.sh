#!/usr/bin/env bash
# The web player in a real browser (check_player.mjs): the headless shots it must match are
# made here with the native orlave, for the same keys. Skips (77) without chromium or node.
#
#   player_test.sh ORLAVE SITE_DIR DEMO_DIR NODE_PREFIX
#
# SITE_DIR is the demo catalogue exported with its player (the build's web/ folder);
# NODE_PREFIX holds package.json, package-lock.json and check_player.mjs.
set -euo pipefail
orlave=$1 site=$2 demo=$3 node_prefix=$4

command -v node >/dev/null || { echo "player_test: no node on PATH: skipped"; exit 77; }
if [[ -z "${CHROMIUM:-}" ]] && ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
    echo "player_test: no chromium on PATH (scripts/install-deps --test installs it): skipped"
    exit 77
fi
[[ -f "$site/play.html" && -f "$site/orlave.wasm" ]] ||
    { echo "player_test: no web player in $site (is the build configured with ORLAVE_WEB=OFF?)" >&2; exit 1; }

command -v npm >/dev/null || { echo "player_test: no npm on PATH: skipped"; exit 77; }
"$(dirname "$0")/install_playwright.sh" "$node_prefix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Headless shots of `keys` (the script's names) in a fresh copy of the catalogue folder FROM.
shots() {
    local from=$1 keys=$2 out=$3 status=0
    mkdir -p "$work/run-$out"
    cp "$from"/ORLAVE.* "$work/run-$out/"
    (cd "$work/run-$out" && "$orlave" --headless --mute --keys "$keys" --shots "$work/$out") || status=$?
    # 3: the script ran out while the program waited for a key, as a link's keys do.
    [[ $status -eq 0 || $status -eq 3 ]] || { echo "player_test: headless run ended with $status" >&2; exit 1; }
}

# Cover, introduction, FIRST!, page 2, LAST!, item 1 (lower half), item 6 (upper half), the
# order form, the end; the same keys as the browser names them.
shots "$demo" "x PgUp PgDn PgDn 1 x 6 x Esc x" tour
shots "$demo" "x PgDn 3" link
mkdir "$work/no-text"
cp "$demo/ORLAVE.QPL" "$work/no-text/"
shots "$work/no-text" "" no-text-shots
status=0
(cd "$work/no-text" && "$orlave" --export "$work/no-text-site" 2>/dev/null) || status=$?
[[ $status -eq 1 ]] || { echo "player_test: export without ORLAVE.CAT ended with $status" >&2; exit 1; }

# The first line of item 3 on page 2 (line 145), as the live region holds it.
item_line=$(dd if="$demo/ORLAVE.CAT" bs=73 skip=144 count=1 2>/dev/null | head -c 70 |
            sed 's/^ *//; s/ *$//')
# The first lines of page 1's six items (lines 17, 33, ... 97): their names.
page_one_items=$(for item in 1 2 3 4 5 6; do
    { dd if="$demo/ORLAVE.CAT" bs=73 skip=$((16 * item)) count=1 2>/dev/null | head -c 70; echo; } |
        sed 's/^ *//; s/ *$//; s/\\/\\\\/g; s/"/\\"/g; s/.*/"&"/'
done | paste -sd, -)
json() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'; }
cat > "$work/cases.json" <<JSON
{
  "site": "$(json "$(cd "$site" && pwd)")",
  "tourKeys": ["x", "PageUp", "PageDown", "PageDown", "1", "x", "6", "x", "Escape", "x"],
  "tourShots": "$work/tour",
  "linkKeys": ["x", "PgDn", "3"],
  "linkShots": "$work/link",
  "linkLabel": "Orlave catalogue: Item 3's details, page 2",
  "pageOneItems": [$page_one_items],
  "linkText": ["$(json "$item_line")", "Press anykey to clear!"],
  "noTextSite": "$work/no-text-site",
  "noTextFolder": "$work/no-text",
  "noTextShots": "$work/no-text-shots",
  "noTextNotice": "A FILE IS MISSING FROM THE CURRENT DIRECTORY OR HAS BEEN CORRUPTED:-"
}
JSON
node "$node_prefix/check_player.mjs" "$work/cases.json"
