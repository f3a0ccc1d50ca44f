#!/usr/bin/env bash
# Runs a command on a virtual X display with a window manager (JUCE windows need one: without
# it the WM_PROTOCOLS atom is missing and the first window dies with X BadAtom).
# The command runs only once twm manages the display; otherwise this exits with status 2 and
# one line naming the cause. TESSIVANE_TWMRC picks another twm config,
# TESSIVANE_WM_TIMEOUT the seconds to wait for it (default 30).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TESSIVANE_TWMRC="${TESSIVANE_TWMRC:-$ROOT/scripts/twmrc}"
export TESSIVANE_WM_TIMEOUT="${TESSIVANE_WM_TIMEOUT:-30}"
exec xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    root=$0
    log=$(mktemp)
    trap "rm -f \"\$log\"" EXIT
    twm -f "$TESSIVANE_TWMRC" >"$log" 2>&1 &
    wm=$!
    set +e
    python3 "$root/scripts/wait-for-wm.py" "$wm" "$TESSIVANE_WM_TIMEOUT"
    ready=$?
    set -e
    if [ $ready -ne 0 ]; then
        kill $wm 2>/dev/null || true
        wait $wm 2>/dev/null || true
        cause=$(grep -v "is lacking" "$log" | tail -n 1)
        case $ready in
            3) echo "with-display.sh: the window manager (twm -f $TESSIVANE_TWMRC) exited at start: ${cause:-no message}" >&2 ;;
            4) echo "with-display.sh: the window manager (twm -f $TESSIVANE_TWMRC) did not take the display within ${TESSIVANE_WM_TIMEOUT} s" >&2 ;;
            *) echo "with-display.sh: could not open the virtual display $DISPLAY to check for the window manager" >&2 ;;
        esac
        exit 2
    fi
    set +e
    "$@"
    status=$?
    kill $wm 2>/dev/null
    wait $wm 2>/dev/null
    exit $status
' "$ROOT" "$@"
