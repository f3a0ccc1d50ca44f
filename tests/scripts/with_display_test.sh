#!/usr/bin/env bash
# The display wrapper runs commands only under a live window manager and says so when there is none.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A working config: the command runs on a display where the window manager's atoms exist,
# and its exit status comes back unchanged.
bash "$ROOT/scripts/with-display.sh" bash -c 'xlsatoms -name WM_PROTOCOLS >/dev/null && exit 7'
status=$?
[ $status -eq 7 ] || fail "working window manager: expected the command's status 7, got $status"

# A config whose fonts do not exist makes twm exit at start: the wrapper stops with status 2
# and one line naming the cause, and never runs the command.
cat >"$scratch/broken.twmrc" <<'RC'
TitleFont "-tessivane-no-such-font-*"
ResizeFont "-tessivane-no-such-font-*"
MenuFont "-tessivane-no-such-font-*"
IconFont "-tessivane-no-such-font-*"
IconManagerFont "-tessivane-no-such-font-*"
RC
TESSIVANE_TWMRC="$scratch/broken.twmrc" bash "$ROOT/scripts/with-display.sh" touch "$scratch/ran" \
    >"$scratch/out" 2>"$scratch/err"
status=$?
[ $status -eq 2 ] || fail "broken config: expected status 2, got $status"
[ ! -e "$scratch/ran" ] || fail "broken config: the command ran without a window manager"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "broken config: expected one line, got: $(cat "$scratch/err")"
grep -q "window manager .* exited at start: twm: *unable to open fontset" "$scratch/err" \
    || fail "broken config: message does not name the cause: $(cat "$scratch/err")"

# A window manager that never takes the display is waited for only as long as allowed.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nexec sleep 60\n' >"$scratch/bin/twm"
chmod +x "$scratch/bin/twm"
PATH="$scratch/bin:$PATH" TESSIVANE_WM_TIMEOUT=1 bash "$ROOT/scripts/with-display.sh" touch "$scratch/ran" \
    2>"$scratch/err"
status=$?
[ $status -eq 2 ] || fail "silent window manager: expected status 2, got $status"
[ ! -e "$scratch/ran" ] || fail "silent window manager: the command ran"
grep -q "did not take the display within 1 s" "$scratch/err" \
    || fail "silent window manager: unexpected message: $(cat "$scratch/err")"

[ $failures -eq 0 ] && echo "with-display.sh: all checks passed"
exit $((failures > 0))
