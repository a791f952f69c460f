#!/usr/bin/env bash
# Headless runs with --shots stay linear in their length: the catalogue run headless with
# 10,000 keys and with 1,000 keys (PgDn and PgUp in turn, a page drawn and a shot taken for
# every key), each into a fresh shots folder. Goals: the long run takes at most 11 times the
# short one's time (whole processes timed interleaved by bench/interleave), and the bytes it
# hands to write calls (the wchar of /proc/PID/io, read by bench/written_bytes once it has
# ended, so that every write of it counts) are at most 1.2 times the bytes of its shots,
# NNNN.png and NNNN.txt, as they lie on disk.
#
#   bench/headless-shots.sh [BENCH_BUILD] [CATALOGUE_FOLDER] [JSON_OUT] [ROUNDS]
set -euo pipefail

build=${1:-build/bench}
catalogue=${2:-build/bench/catalogue}
json=${3:-build/headless-shots.json}
rounds=${4:-5}
interleave=$(cd "$(dirname "$build/interleave")" && pwd)/interleave
written_bytes=$(cd "$(dirname "$build/written_bytes")" && pwd)/written_bytes
orlave=$(cd "$(dirname "$build/orlave/viewer/orlave")" && pwd)/orlave
for need in "$interleave" "$written_bytes" "$orlave" "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT"; do
    [[ -e "$need" ]] || { echo "headless-shots: $need is missing (run make bench)" >&2; exit 2; }
done

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$catalogue/ORLAVE.QPL" "$catalogue/ORLAVE.CAT" "$run/"
mkdir -p "$(dirname "$json")"
json=$(cd "$(dirname "$json")" && pwd)/$(basename "$json")

# A key script of `count` keys: past the introduction, page 2 and page 1 in turn, and out
# through the order form (status 0).
keys() {
    local count=$1 script="x" i
    for ((i = 0; i < count - 3; ++i)); do
        if ((i % 2 == 0)); then script+=" PgDn"; else script+=" PgUp"; fi
    done
    echo "$script Esc x"
}
short_keys=$(keys 1000)
long_keys=$(keys 10000)
run_with() { echo "$orlave --headless --mute --keys '$1' --shots $run/shots"; }

echo "headless-shots: orlave --headless --shots, 10,000 keys against 1,000"
(cd "$run" && "$interleave" --rounds "$rounds" --warmup 1 --json "$json" \
    --prepare "rm -rf $run/shots" \
    -n "1,000 keys" "$(run_with "$short_keys")" \
    -n "10,000 keys" "$(run_with "$long_keys")" \
    --at-most "10,000 keys" 11) || status=$?

# The bytes of one long run: the same on every run.
rm -rf "$run/shots"
read -r _ written run_status < <(cd "$run" && "$written_bytes" "$orlave" --headless --mute \
    --keys "$long_keys" --shots "$run/shots")
[[ $run_status == 0 ]] || { echo "headless-shots: orlave ended with status $run_status" >&2; exit 2; }
shot_bytes=$(find "$run/shots" -name '[0-9]*' -printf '%s\n' | awk '{ s += $1 } END { print s }')
ratio=$(awk -v w="$written" -v b="$shot_bytes" 'BEGIN { printf "%.3f", w / b }')
echo "headless-shots: 10,000 keys wrote $(awk -v b="$written" 'BEGIN { printf "%.1f", b / 1e6 }') MB" \
     "for $(awk -v b="$shot_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB of shots: ${ratio}x" \
     "(goal: at most 1.2x)"
printf '{"written_bytes": %s, "shot_bytes": %s, "written_over_shots": %s}\n' \
    "$written" "$shot_bytes" "$ratio" >"${json%.json}-bytes.json"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }' || { echo "headless-shots: GOAL MISSED" >&2; exit 1; }
exit "${status:-0}"
