#!/usr/bin/env bash
# Installs the Debian packages the build, the instrument and the tests need.
# Idempotent: apt-get skips what is already there. One package list per use, so that a new
# dependency is one word in one list.
set -euo pipefail

BUILD_PACKAGES=(
    build-essential cmake pkg-config ccache git
    juce-modules-source
    librubberband-dev libvalijson-dev nlohmann-json3-dev
    fonts-inter
    python3
    libwebkit2gtk-4.0-dev libgtk-3-dev libsqlite3-dev
)
# A virtual display with a window manager: twm dies at start without an X bitmap font
# (xfonts-base brings "fixed"), x11-utils checks that it owns the display, xdg-utils opens
# web links in the user's browser.
DISPLAY_PACKAGES=(xvfb xauth twm xfonts-base x11-utils)
RUN_PACKAGES=("${DISPLAY_PACKAGES[@]}" xdg-utils libwebkit2gtk-4.0-37)
TEST_PACKAGES=(
    "${DISPLAY_PACKAGES[@]}"
    libgtest-dev libgmock-dev libbenchmark-dev
    jackd2 jalv lilv-utils
    locales lame lv2-dev sordi
)
# The libFuzzer harnesses and the sanitizer build: clang with its sanitizer and fuzzer run-times
# (scripts/fuzz.sh), and llvm-14 for llvm-symbolizer, without which reports show bare addresses.
FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm-14)
# Hosts for checks by hand: Ardour, headless through ardour7-lua (tools/lv2/ardour_parameters.lua).
HOST_PACKAGES=(ardour)
# Builds a clean Debian root to prove the set-up (scripts/fresh-check.sh).
FRESH_CHECK_PACKAGES=(debootstrap)

packages=()
case "${1:-build}" in
    build) packages=("${BUILD_PACKAGES[@]}") ;;
    run) packages=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}") ;;
    test) packages=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}") ;;
    fuzz) packages=("${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}") ;;
    hosts) packages=("${HOST_PACKAGES[@]}") ;;
    fresh-check) packages=("${FRESH_CHECK_PACKAGES[@]}") ;;
    *) echo "usage: $0 [build|run|test|fuzz|hosts|fresh-check]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine has no package lists yet; refresh them before every install.
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The parameter texts are checked under a decimal-comma locale.
if [ "${1:-build}" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
