#!/usr/bin/env bash
# Builds everything the tests need and runs every test (GUI tests under Xvfb with a window
# manager), then every test program again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the hosting tests with the plug-in binaries built so; the real hosts only run the normal
# build's), then replays the fuzz corpora and tries a bounded number of new inputs per fuzz
# target (scripts/fuzz.sh check). Any failure or sanitizer report fails the command.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$ROOT/scripts/install-deps.sh" test

BUILD="$ROOT/build-tests"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_BUILD_TESTS=ON -DTESSIVANE_BUILD_BENCHMARKS=OFF
cmake --build "$BUILD" -j "$JOBS" --target tessivane_all_tests

configure_asan_build
cmake --build "$ASAN_BUILD" -j "$JOBS" --target tessivane_all_tests tessivane_fuzzers

# Every test runs with a private HOME; the display is a virtual one with twm placing windows.
# Both runs share one display; both always run, and either failing fails the command.
export TESSIVANE_BUILD="$BUILD" TESSIVANE_ASAN_BUILD="$ASAN_BUILD" JOBS
# Every host and tool is installed above: a host check that cannot run fails rather than skips.
export TESSIVANE_REQUIRE_HOSTS=1
status=0
"$ROOT/scripts/with-display.sh" bash -c '
    status=0
    echo "== Tests"
    ctest --test-dir "$TESSIVANE_BUILD" --output-on-failure -j "$JOBS" --timeout 600 || status=1
    echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    source "$0/scripts/sanitizer-options.sh"
    ctest --test-dir "$TESSIVANE_ASAN_BUILD" --output-on-failure -j "$JOBS" --timeout 900 || status=1
    exit $status
' "$ROOT" || status=1

echo "== Fuzz targets: corpora and new inputs"
TESSIVANE_FUZZ_BUILT=1 bash "$ROOT/scripts/fuzz.sh" check || status=1
exit $status
