#!/usr/bin/env bash
# Builds everything (the Linux library, tools and tests; the Windows DLL and the
# same tests cross-built) and runs every test: Linux natively, Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh all
jobs=$(nproc)

cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

echo "== Linux tests"
ctest --preset linux -j "$jobs"
echo "== Windows tests (the real DLL under Wine)"
ctest --preset win32
scripts/sanitize.sh && scripts/fuzz.sh 60
