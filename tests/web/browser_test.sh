#!/usr/bin/env bash
# Exports the demo catalogue with orlave --export and opens the page in the system's
# Chromium through Playwright: every page picture must load at 640 x 480 and every item's
# first line must be on the page. Skips (77) without chromium or node on PATH.
#
#   browser_test.sh ORLAVE DEMO_DIR NODE_PREFIX OUT_DIR
#
# NODE_PREFIX holds package.json, package-lock.json and check_export.mjs; the screenshot is
# written to OUT_DIR/exported-page.png.
set -euo pipefail
orlave=$1 demo=$2 node_prefix=$3 out=$4

for tool in node npm; do
    command -v "$tool" >/dev/null || { echo "browser_test: no $tool on PATH: skipped"; exit 77; }
done
if [[ -z "${CHROMIUM:-}" ]] && ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
    echo "browser_test: no chromium on PATH (scripts/install-deps --test installs it): skipped"
    exit 77
fi

"$(dirname "$0")/install_playwright.sh" "$node_prefix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/catalogue"
cp "$demo/ORLAVE.QPL" "$demo/ORLAVE.CAT" "$work/catalogue/"
(cd "$work/catalogue" && "$orlave" --export "$work/web")

# The first line of each item block (lines 17, 33, ..., 193), its first 70 characters
# without trailing blanks: what the page must show for items 1 to 6 of pages 1 and 2.
texts=()
for page in 1 2; do
    for item in 1 2 3 4 5 6; do
        line=$((96 * page + 16 * item - 96 + 1))
        text=$(dd if="$demo/ORLAVE.CAT" bs=73 skip=$((line - 1)) count=1 2>/dev/null | head -c 70 |
               sed 's/ *$//')
        texts+=("$text")
    done
done
texts+=("ORLAVE EQUIPMENT: QUALITY INSTRUMENTS AT ECONOMIC PRICES" "MY NAME & ADDRESS:-")
{
    printf '{"images": ["page0.png", "page1.png", "page2.png"], "texts": ['
    for i in "${!texts[@]}"; do
        [[ $i -gt 0 ]] && printf ', '
        printf '"%s"' "$(printf '%s' "${texts[$i]}" | sed 's/\\/\\\\/g; s/"/\\"/g')"
    done
    printf ']}\n'
} > "$work/expected.json"

mkdir -p "$out"
node "$node_prefix/check_export.mjs" \
    "$work/web/index.html" "$out/exported-page.png" "$work/expected.json"
