#!/usr/bin/env bash
# Installs the Debian packages the build, the instrument and the tests need.
# Idempotent: apt-get skips what is already there.
set -euo pipefail

BUILD_PACKAGES=(
    build-essential cmake pkg-config ccache git
    juce-modules-source
    librubberband-dev libvalijson-dev nlohmann-json3-dev
    fonts-inter
    python3
)
RUN_PACKAGES=(xvfb xauth twm)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth twm jackd2 jalv lilv-utils locales lame lv2-dev sordi)

packages=("${BUILD_PACKAGES[@]}")
case "${1:-build}" in
    run) packages+=("${RUN_PACKAGES[@]}") ;;
    test) packages+=("${TEST_PACKAGES[@]}") ;;
    build) ;;
    *) echo "usage: $0 [build|run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The parameter texts are checked under a decimal-comma locale.
if [ "${1:-build}" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
