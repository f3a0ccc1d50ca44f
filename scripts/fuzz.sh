#!/usr/bin/env bash
# Builds the libFuzzer harnesses (in the clang ASan + UBSan build, build-asan/) and runs them.
#   bash scripts/fuzz.sh all|TARGET [seconds]   fuzz every target or one, each for the seconds (default 60)
#   bash scripts/fuzz.sh check                  replay every corpus and try a bounded number of new
#                                               inputs per target (part of the test command)
# Targets: state_block kit_reader mood_reader artwork_cache service_replies page_requests.
# Seeds and regression inputs live in fuzz/corpus/<target>/ (keep every finding's input there);
# new inputs a run finds go to build-asan/corpus/<target>/, findings to build-asan/findings/<target>/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
TARGETS=(state_block kit_reader mood_reader artwork_cache service_replies page_requests)
MODE="${1:-}"
SECONDS_EACH="${2:-60}"
case "$MODE" in
    all) selected=("${TARGETS[@]}") ;;
    check) selected=("${TARGETS[@]}") ;;
    "") echo "usage: $0 all|check|TARGET [seconds]   (targets: ${TARGETS[*]})" >&2; exit 2 ;;
    *) [[ " ${TARGETS[*]} " == *" $MODE "* ]] || { echo "fuzz.sh: no target $MODE (${TARGETS[*]})" >&2; exit 2; }
       selected=("$MODE") ;;
esac
bash "$ROOT/scripts/install-deps.sh" fuzz

BUILD="$ASAN_BUILD"
if [ "${TESSIVANE_FUZZ_BUILT:-0}" != 1 ]; then
    configure_asan_build >/dev/null
    cmake --build "$BUILD" -j "$JOBS" --target tessivane_fuzzers
fi

source "$ROOT/scripts/sanitizer-options.sh"
# Caps that no single input may pass: the readers' own limits are 128 MB of audio and 8 MB of JSON.
LIMITS=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=2)
status=0
for name in "${selected[@]}"; do
    binary="$BUILD/fuzz/fuzz_$name"
    seeds="$ROOT/fuzz/corpus/$name"
    findings="$BUILD/findings/$name/"
    log="$BUILD/logs/$name.log"
    mkdir -p "$findings" "$(dirname "$log")"
    dict=()
    [ -f "$ROOT/fuzz/dict/$name.dict" ] && dict=(-dict="$ROOT/fuzz/dict/$name.dict")
    if [ "$MODE" = check ]; then
        # A fixed seed keeps the check repeatable; new inputs go to a scratch folder. The hang
        # limit is looser than in fuzzing runs: a busy CI machine must not fail it.
        work="$(mktemp -d)"
        set +e
        "$binary" "$work" "$seeds" "${dict[@]}" "${LIMITS[@]}" -timeout=10 -seed=1 -runs=20000 -max_total_time=30 \
            -artifact_prefix="$findings" -print_final_stats=1 >"$log" 2>&1
        result=$?
        set -e
        rm -rf "$work"
    else
        work="$BUILD/corpus/$name"
        mkdir -p "$work"
        set +e
        "$binary" "$work" "$seeds" "${dict[@]}" "${LIMITS[@]}" -max_total_time="$SECONDS_EACH" \
            -artifact_prefix="$findings" -print_final_stats=1 2>&1 | tee "$log" | grep -E '^#[0-9]+ +(pulse|DONE)|ERROR|SUMMARY|artifact'
        # The fuzzer's own status: read before anything else resets PIPESTATUS.
        result=${PIPESTATUS[0]}
        set -e
    fi
    runs=$(grep -a -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    speed=$(grep -a -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
    cov=$(grep -a -oE '^#[0-9]+[[:space:]]+(DONE|INITED|NEW|REDUCE|pulse).* cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || echo "cov: ?")
    if [ $result -eq 0 ]; then
        echo "fuzz $name: ok, $runs inputs at $speed/s, $cov"
    else
        echo "fuzz $name: FAILED (status $result); log $log, inputs in $findings" >&2
        grep -a -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 5 >&2 || true
        status=1
    fi
done
exit $status
