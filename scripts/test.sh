#!/usr/bin/env bash
# Builds everything the tests need and runs every test (GUI tests under Xvfb with a window manager).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$ROOT/scripts/install-deps.sh" test

BUILD="$ROOT/build-tests"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_BUILD_TESTS=ON -DTESSIVANE_BUILD_BENCHMARKS=OFF
cmake --build "$BUILD" -j "$JOBS" --target tessivane_all_tests

# Every test runs with a private HOME; the display is a virtual one with twm placing windows.
exec "$ROOT/scripts/with-display.sh" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600
