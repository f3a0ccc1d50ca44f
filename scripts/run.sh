#!/usr/bin/env bash
# Builds the Standalone instrument and starts it with settings and content in a folder of
# this run's own (.run/ in the checkout), never the user's real ones.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$ROOT/scripts/install-deps.sh" run

BUILD="$ROOT/build-run"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$JOBS" --target Tessivane_Standalone

RUN_HOME="$ROOT/.run/home"
mkdir -p "$RUN_HOME/.config"
export HOME="$RUN_HOME" XDG_CONFIG_HOME="$RUN_HOME/.config"

APP="$(find "$BUILD" -type f -name ORVELTessivane -path '*Standalone*' | head -n 1)"
if [ -n "${DISPLAY:-}" ]; then
    exec "$APP"
else
    echo "No DISPLAY: starting the instrument on a virtual display." >&2
    exec "$ROOT/scripts/with-display.sh" "$APP"
fi
