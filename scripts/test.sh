#!/usr/bin/env bash
# Builds everything (the Linux library, tools and tests; the Windows DLL and the
# same tests cross-built) and runs every test: Linux natively, Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh all
jobs=$(nproc)

cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/linux -j "$jobs"
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/win32 -j "$jobs"

echo "== Linux tests"
ctest --test-dir build/linux --output-on-failure -j "$jobs"
echo "== Windows tests (the real DLL under Wine)"
ctest --test-dir build/win32 --output-on-failure
scripts/sanitize.sh && scripts/fuzz.sh 60
