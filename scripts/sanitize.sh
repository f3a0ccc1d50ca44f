#!/usr/bin/env bash
# Builds every test program with a sanitizer and runs it (the hosting validation only with address).
#   bash scripts/sanitize.sh thread|address [ctest arguments, e.g. -L processor]
# address (AddressSanitizer + UndefinedBehaviorSanitizer) also runs inside the test command;
# thread (ThreadSanitizer) is run by hand: its suppressions (scripts/sanitizers/tsan.supp) cover
# only reports inside JUCE or libcurl.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
case "${1:-}" in
    thread) BUILD="$ROOT/build-tsan" ;;
    address) BUILD="$ASAN_BUILD" ;;
    *) echo "usage: $0 thread|address [ctest arguments]" >&2; exit 2 ;;
esac
shift
bash "$ROOT/scripts/install-deps.sh" test

if [ "$BUILD" = "$ASAN_BUILD" ]; then
    bash "$ROOT/scripts/install-deps.sh" fuzz
    configure_asan_build
else
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_BUILD_TESTS=ON \
        -DTESSIVANE_BUILD_BENCHMARKS=OFF -DTESSIVANE_BUILD_HOSTING_TESTS=OFF -DTESSIVANE_TSAN=ON
fi
cmake --build "$BUILD" -j "$JOBS" --target tessivane_all_tests

source "$ROOT/scripts/sanitizer-options.sh"
exec "$ROOT/scripts/with-display.sh" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 1800 "$@"
