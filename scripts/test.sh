#!/usr/bin/env bash
# Builds everything (the Linux library, tools and tests; the Windows DLL and the
# same library tests cross-built) and runs every test: Linux natively, Windows
# under Wine, then the sanitizers and the fuzzers. Ends with one line that says
# whether everything passed, or which step failed.
set -euo pipefail
cd "$(dirname "$0")/.."

step=setup
trap 'echo "== FAILED: $step" >&2' ERR

scripts/setup.sh all
jobs=$(nproc)

# Builds compile through ccache (a cache of this checkout's own, set for new
# build folders): the Python packaging test's fresh CMake build of the wheel then
# takes what the Linux build compiled instead of compiling it all again.
if command -v ccache >/dev/null; then
    export CCACHE_DIR="$PWD/build/ccache" CCACHE_BASEDIR="$PWD"
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

step="Linux build"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
step="Windows build"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

# One CTest test per GoogleTest test: a failure names its test.
step="Linux tests"
echo "== Linux tests"
ctest --preset linux -j "$jobs"
step="Windows tests"
echo "== Windows tests (the real DLL under Wine)"
ctest --preset win32 -j "$jobs"
step="sanitizer tests (scripts/sanitize.sh)"
scripts/sanitize.sh
step="fuzzing (scripts/fuzz.sh)"
scripts/fuzz.sh 60
echo "== PASSED: every build and test"
