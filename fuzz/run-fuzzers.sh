#!/usr/bin/env bash
# Runs the fuzz targets side by side, each on its own corpus, until SECONDS have
# passed (0: until interrupted). The corpus of each target starts from the seeds and from
# every saved regression input; what the fuzzer finds to be new is kept in
# FUZZ_BUILD/corpus/TARGET for the next run, and an input that breaks something is written
# to FUZZ_BUILD/crashes/. Exit status 1 when any target failed.
#
#   fuzz/run-fuzzers.sh FUZZ_BUILD SEEDS SECONDS
set -uo pipefail

build=$1
seeds=$2
seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
targets=(library picture_file viewer libqpx row_deflate)
declare -A max_len=([library]=65536 [picture_file]=131072 [viewer]=65536 [libqpx]=131072
                   [row_deflate]=65536)

mkdir -p "$build/crashes"
pids=()
for t in "${targets[@]}"; do
    corpus=$build/corpus/$t
    mkdir -p "$corpus"
    [[ -d "$seeds/$t" ]] && cp -n "$seeds/$t"/* "$corpus"/ 2>/dev/null
    limit=()
    [[ "$seconds" != 0 ]] && limit=(-max_total_time="$seconds")
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/${t}_fuzzer" "${limit[@]}" -max_len="${max_len[$t]}" -timeout=25 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/crashes/$t-" \
        "$corpus" "$here/regressions/$t" >"$build/$t.log" 2>&1 &
    pids+=($!)
done
interrupted=0
# Called by the trap below, which shellcheck does not follow.
# shellcheck disable=SC2317
stop() {
    interrupted=1
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
}
trap stop INT TERM

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    wait "${pids[$i]}"
    status=$?
    # A signal makes wait return early: wait once more for the fuzzer itself.
    [[ $interrupted == 1 ]] && { wait "${pids[$i]}" 2>/dev/null; status=$?; }
    runs=$(grep -m1 'stat::number_of_executed_units' "$build/$t.log" | awk '{print $2}')
    if [[ $interrupted == 1 ]] && ! grep -qE 'ERROR|fuzz property|runtime error' "$build/$t.log"; then
        echo "fuzz $t: stopped after ${runs:-?} runs, clean"
    elif [[ $status == 0 ]]; then
        echo "fuzz $t: $runs runs, clean"
    else
        failed=1
        echo "fuzz $t: FAILED; log $build/$t.log, inputs in $build/crashes/" >&2
        grep -E 'ERROR|runtime error|fuzz property|SUMMARY|Test unit written' "$build/$t.log" | head -20 >&2
    fi
done
exit $failed
