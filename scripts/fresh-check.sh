#!/usr/bin/env bash
# Proves the set-up on a clean system: builds a minimal Debian 12 root with debootstrap, puts a
# clean clone of this checkout's committed HEAD into it and runs the README's test command there
# as root, with nothing installed beyond the base system, then the README's run command there
# until the instrument's window shows. Prints the tail of each and its exit status, and exits
# non-zero when either failed. Needs root. Not part of CI: it takes a while.
#   bash scripts/fresh-check.sh [folder]     (default /var/tmp/tessivane-fresh-check)
# Pin it like CI with e.g. `taskset -c 0,1 bash scripts/fresh-check.sh`.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TARGET="$(realpath -m "${1:-/var/tmp/tessivane-fresh-check}")"
LOG="$TARGET.log"

[ "$(id -u)" -eq 0 ] || { echo "fresh-check.sh: needs root (debootstrap, chroot, mount)" >&2; exit 2; }
case "$TARGET" in /|/var|/var/tmp|/tmp|"$ROOT"*) echo "fresh-check.sh: refusing folder $TARGET" >&2; exit 2 ;; esac
bash "$ROOT/scripts/install-deps.sh" fresh-check

# The Debian mirror this machine already uses.
MIRROR="$(grep -rhoE '(URIs:|deb)[[:space:]]+https?://[^[:space:]]*/debian/?([[:space:]]|$)' \
    /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null | awk '{print $2}' | head -n 1 || true)"
MIRROR="${MIRROR:-http://deb.debian.org/debian}"
MIRROR="${MIRROR%/}"
SECURITY="${MIRROR%/debian}/debian-security"

mounted() { grep -qs " $TARGET/$1 " /proc/mounts; }
cleanup() {
    local m
    for m in dev/pts dev/shm dev sys proc; do
        if mounted "$m"; then umount -R "$TARGET/$m" 2>/dev/null || umount -R -l "$TARGET/$m" || true; fi
    done
    # Never delete while anything of the host is still mounted inside.
    if grep -qs " $TARGET/" /proc/mounts; then
        echo "fresh-check.sh: mounts left under $TARGET; not removing it" >&2
    elif [ "${TESSIVANE_FRESH_KEEP:-0}" != 1 ]; then
        rm -rf "$TARGET"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

cleanup
echo "fresh-check: debootstrap bookworm from $MIRROR into $TARGET" >&2
debootstrap --variant=minbase bookworm "$TARGET" "$MIRROR" >"$LOG" 2>&1 \
    || { tail -n 20 "$LOG" >&2; echo "fresh-check.sh: debootstrap failed (log $LOG)" >&2; exit 1; }
cat >"$TARGET/etc/apt/sources.list" <<SOURCES
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb $SECURITY bookworm-security main
SOURCES
cp -L /etc/resolv.conf "$TARGET/etc/resolv.conf"

# A clean clone: committed files only, nothing of this checkout's build folders or caches.
git clone --quiet --no-hardlinks "$ROOT" "$TARGET/root/tessivane"
echo "fresh-check: testing commit $(git -C "$TARGET/root/tessivane" rev-parse --short HEAD)" >&2

mount -t proc proc "$TARGET/proc"
mount --rbind /sys "$TARGET/sys" && mount --make-rslave "$TARGET/sys"
mount --rbind /dev "$TARGET/dev" && mount --make-rslave "$TARGET/dev"

start=$(date +%s)
set +e
chroot "$TARGET" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd /root/tessivane && bash scripts/test.sh' >>"$LOG" 2>&1
status=$?
set -e
elapsed=$(( $(date +%s) - start ))

tail -n 40 "$LOG"
echo "fresh-check: 'bash scripts/test.sh' in a fresh Debian 12 root exited with status $status after ${elapsed} s on $(nproc) cores (log $LOG)"

# Then the README's run command in the same root: it installs its own packages, builds, and must
# show the instrument's window and keep running until it is closed.
RUN_LOG="$TARGET.run.log"
start=$(date +%s)
set +e
chroot "$TARGET" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "$(cat <<'CHECK'
cd /root/tessivane
bash scripts/run.sh >/root/run.log 2>&1 &
run=$!
descendants() { local c; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do echo "$c"; descendants "$c"; done; }
app=""
window=0
deadline=$(( $(date +%s) + 3600 ))
while kill -0 $run 2>/dev/null && [ "$(date +%s)" -lt $deadline ]; do
    for p in $(descendants $run); do
        [ "$(cat /proc/$p/comm 2>/dev/null)" = ORVELTessivane ] && app=$p
    done
    if [ -n "$app" ]; then
        env=$(tr '\0' '\n' </proc/$app/environ 2>/dev/null)
        if DISPLAY=$(sed -n 's/^DISPLAY=//p' <<<"$env") XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' <<<"$env") \
            xwininfo -root -tree 2>/dev/null | grep -q '"ORVEL Tessivane"'; then
            window=1
            break
        fi
    fi
    sleep 2
done
status=1
if [ $window = 1 ]; then
    sleep 20
    if kill -0 "$app" 2>/dev/null; then
        echo "fresh-check: the instrument shows its window and runs"
        status=0
    fi
fi
# Closing the instrument ends the display wrapper, which takes its X server and window manager
# with it; only what is left after that is killed.
[ -z "$app" ] || kill -TERM "$app" 2>/dev/null
for _ in $(seq 30); do kill -0 $run 2>/dev/null || break; sleep 1; done
kill -TERM $(descendants $run) $run 2>/dev/null
wait $run 2>/dev/null
cat /root/run.log
exit $status
CHECK
)" >"$RUN_LOG" 2>&1
run_status=$?
set -e
run_elapsed=$(( $(date +%s) - start ))
tail -n 15 "$RUN_LOG"
echo "fresh-check: 'bash scripts/run.sh' in the same root exited with status $run_status after ${run_elapsed} s (log $RUN_LOG)"
[ $status -ne 0 ] || status=$run_status
exit $status
