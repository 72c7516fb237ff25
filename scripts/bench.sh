#!/usr/bin/env bash
# Item 3836 on both targets back to back: the Linux library, then the Windows
# DLL under Wine, each with a same-run memcpy (and lz4 on Linux), and the ratio
# of their warm times. Figures only: nothing is asserted.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh all
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/linux --target ecgplug_item_decode_bench >/dev/null
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/win32 --target ecgplug_item_decode_bench >/dev/null

so=$(build/linux/bin/ecgplug_item_decode_bench)
echo "$so"
dll=$(cd build/win32/bin && WINEDEBUG=-all WINEPREFIX="$PWD/../wineprefix" wine ./ecgplug_item_decode_bench.exe | tr -d '\r')
echo "$dll"

warm() { sed -n "s/^3836 warm$1: \([0-9]*\) ns.*/\1/p"; }
so_ns=$(echo "$so" | warm "")
dll_ns=$(echo "$dll" | warm " (DLL)")
awk -v d="$dll_ns" -v s="$so_ns" 'BEGIN { printf "DLL / so: %.2f\n", d / s }'
