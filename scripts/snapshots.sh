#!/usr/bin/env bash
# Builds the snapshot program and writes pictures of the editor's views:
#   scripts/snapshots.sh <folder> [view ...]     (all views when none are named; --list names them)
# It runs on a virtual display with the window manager, with a scratch HOME and the local
# content service: nothing of the user's and no network beyond 127.0.0.1.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if [ $# -lt 1 ]; then
    echo "usage: scripts/snapshots.sh <folder> [view ...] | --list" >&2
    exit 2
fi

BUILD="$ROOT/build-tests"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target tessivane_snapshots

PROGRAM="$BUILD/tools/snapshots/tessivane_snapshots"
if [ "$1" = "--list" ]; then
    exec "$PROGRAM" --list
fi
# A relative folder is one relative to where the script was started (nothing here changes directory).
exec "$ROOT/scripts/with-display.sh" "$PROGRAM" "$@"
