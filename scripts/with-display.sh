#!/usr/bin/env bash
# Runs a command on a virtual X display with a window manager (JUCE windows need one).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    twm -f "$0/scripts/twmrc" >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
    "${@}"
    status=$?
    kill $wm 2>/dev/null || true
    exit $status
' "$ROOT" "$@"
