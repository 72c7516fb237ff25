#!/usr/bin/env bash
# Item 3836 on both targets back to back: the Linux library, then the Windows
# DLL under Wine, each with a same-run memcpy (and lz4 on Linux), and the ratio
# of their warm times, on the benchmark's record, on 24 records in turn and on
# each sample record.
# Figures only: nothing is asserted.
#   scripts/bench.sh [rounds]     (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
case $rounds in
    '' | *[!0-9]* | 0) echo "usage: scripts/bench.sh [ROUNDS]   (a whole number of rounds, 1 or more)" >&2; exit 2 ;;
esac

scripts/setup.sh all
cmake --preset linux >/dev/null
cmake --build build/linux --target ecgplug_item_decode_bench >/dev/null
cmake --preset win32 >/dev/null
cmake --build build/win32 --target ecgplug_item_decode_bench >/dev/null

# Three rounds in turn, all on one processor (the last), so that both targets
# meet the same clock; the ratio of the fastest warm time of each, as the
# machine's other work only ever slows a run down.
pin="taskset -c $(($(nproc) - 1))"
warm() { sed -n "s/^3836 warm$1: \([0-9]*\) ns.*/\1/p"; }
so_best="" dll_best="" so_turn="" dll_turn=""
declare -A so_sample dll_sample  # fastest warm time per sample record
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
    ns=$(echo "$so" | sed -n 's/^3836 warm, [0-9]* records in turn: \([0-9]*\) ns.*/\1/p')
    if [ -z "$so_turn" ] || [ "$ns" -lt "$so_turn" ]; then so_turn=$ns; fi
    ns=$(echo "$dll" | sed -n 's/^3836 warm (DLL), [0-9]* records in turn: \([0-9]*\) ns.*/\1/p')
    if [ -z "$dll_turn" ] || [ "$ns" -lt "$dll_turn" ]; then dll_turn=$ns; fi
    while read -r name ns; do
        if [ -z "${so_sample[$name]:-}" ] || [ "$ns" -lt "${so_sample[$name]}" ]; then so_sample[$name]=$ns; fi
    done < <(echo "$so" | sed -n 's/^3836 warm on \([^:]*\): \([0-9]*\) ns.*/\1 \2/p')
    while read -r name ns; do
        if [ -z "${dll_sample[$name]:-}" ] || [ "$ns" -lt "${dll_sample[$name]}" ]; then dll_sample[$name]=$ns; fi
    done < <(echo "$dll" | sed -n 's/^3836 warm (DLL) on \([^:]*\): \([0-9]*\) ns.*/\1 \2/p')
done
awk -v d="$dll_turn" -v s="$so_turn" \
    'BEGIN { printf "DLL / so, records in turn: %.2f (%d ns and %d ns)\n", d / s, d, s }'
for name in $(printf '%s\n' "${!so_sample[@]}" | sort); do
    awk -v n="$name" -v d="${dll_sample[$name]}" -v s="${so_sample[$name]}" \
        'BEGIN { printf "DLL / so on %s: %.2f (%d ns and %d ns)\n", n, d / s, d, s }'
done
awk -v d="$dll_best" -v s="$so_best" -v r="$rounds" \
    'BEGIN { printf "DLL / so: %.2f (fastest warm of %d rounds each: %d ns and %d ns)\n", d / s, r, d, s }'
