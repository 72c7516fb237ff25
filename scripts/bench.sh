#!/usr/bin/env bash
# Item 3836 on both targets back to back: the Linux library, then the Windows
# DLL under Wine, each with a same-run memcpy (and lz4 on Linux), and the ratio
# of their warm times. Figures only: nothing is asserted.
#   scripts/bench.sh [rounds]     (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh all
cmake --preset linux >/dev/null
cmake --build build/linux --target ecgplug_item_decode_bench >/dev/null
cmake --preset win32 >/dev/null
cmake --build build/win32 --target ecgplug_item_decode_bench >/dev/null

# Three rounds in turn, all on one processor (the last), so that both targets
# meet the same clock; the ratio of the fastest warm time of each, as the
# machine's other work only ever slows a run down.
rounds=${1:-3}
pin="taskset -c $(($(nproc) - 1))"
warm() { sed -n "s/^3836 warm$1: \([0-9]*\) ns.*/\1/p"; }
so_best="" dll_best=""
for round in $(seq "$rounds"); do
    echo "== round $round"
    so=$($pin build/linux/bin/ecgplug_item_decode_bench)
    echo "$so"
    dll=$(cd build/win32/bin && WINEDEBUG=-all WINEPREFIX="$PWD/../wineprefix" $pin wine ./ecgplug_item_decode_bench.exe | tr -d '\r')
    echo "$dll"
    so_ns=$(echo "$so" | warm "")
    dll_ns=$(echo "$dll" | warm " (DLL)")
    if [ -z "$so_best" ] || [ "$so_ns" -lt "$so_best" ]; then so_best=$so_ns; fi
    if [ -z "$dll_best" ] || [ "$dll_ns" -lt "$dll_best" ]; then dll_best=$dll_ns; fi
done
awk -v d="$dll_best" -v s="$so_best" -v r="$rounds" \
    'BEGIN { printf "DLL / so: %.2f (fastest warm of %d rounds each: %d ns and %d ns)\n", d / s, r, d, s }'
