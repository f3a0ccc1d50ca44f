# Shared build settings; sourced by the run and test scripts.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
JOBS="${JOBS:-$(nproc)}"

# The address-sanitizer build (clang, ASan + UBSan): every test program and the fuzz harnesses,
# from one set of objects; the hosting tests load the plug-in binaries built with the sanitizers.
# A folder left by an earlier gcc configuration is started afresh, as CMake cannot switch
# compilers in place.
ASAN_BUILD="$ROOT/build-asan"
configure_asan_build() {
    if [ -f "$ASAN_BUILD/CMakeCache.txt" ] && ! grep -qE '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang\+\+' "$ASAN_BUILD/CMakeCache.txt"; then
        rm -rf "$ASAN_BUILD"
    fi
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ASAN_BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_BUILD_TESTS=ON \
        -DTESSIVANE_BUILD_BENCHMARKS=OFF -DTESSIVANE_BUILD_HOSTING_TESTS=ON -DTESSIVANE_FUZZ=ON "$@"
}
