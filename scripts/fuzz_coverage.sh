#!/usr/bin/env bash
# Line and branch coverage of the library reached by the fuzz corpora: builds the
# replay programs with clang's source-based coverage in build/fuzz-coverage,
# replays build/fuzz/corpus/<target>/ (what scripts/fuzz.sh has found so far; the
# committed seeds when it has not run) and prints llvm-cov's report of src/.
#   scripts/fuzz_coverage.sh [target ...]      (default: all targets, together)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(calls section streams)
out=build/fuzz-coverage
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
      -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
      -DECGPLUG_TESTS=OFF -DECGPLUG_TOOLS=OFF -DECGPLUG_BENCHMARKS=OFF >/dev/null
cmake --build "$out" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

rm -f "$out"/*.profraw
objects=()
for target in "${targets[@]}"; do
    corpus=${FUZZ_CORPUS:-build/fuzz/corpus}/$target
    [ -d "$corpus" ] || corpus=fuzz/corpus/$target
    LLVM_PROFILE_FILE="$out/$target.profraw" "$out/bin/fuzz_$target" "$corpus" fuzz/regressions/"$target"
    objects+=(-object "$out/bin/fuzz_$target")
done
llvm-profdata merge -sparse "$out"/*.profraw -o "$out/fuzz.profdata"
# The plug-in's own code: not the record writer (a test and tool library), and
# not the Windows platform layer, which Linux builds do not compile.
llvm-cov report "${objects[@]:1}" -instr-profile="$out/fuzz.profdata" \
    -ignore-filename-regex='(tests|fuzz|writer|googletest)/|platform_win32|dll_entry' src/
