#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for a bounded time, all
# at once, starting from the committed corpus. Fails on any finding; what the
# fuzzer found is kept in build/fuzz/findings/<target>/.
#   scripts/fuzz.sh [seconds per target] [target ...]     (default: 60, all)
# New inputs go to build/fuzz/corpus/<target>/, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(calls section streams dicom aecg)
# The interchange readers are small next to the library: 20 s each at most
# keeps their share of a CI run small.
reader_seconds=$(( seconds < 20 ? seconds : 20 ))

cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for target in "${targets[@]}"; do
    work=build/fuzz/corpus/$target
    findings=build/fuzz/findings/$target
    mkdir -p "$work" "$findings"
    # The working corpus starts from the committed seeds and regression inputs.
    cp -n fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
    cp -n fuzz/regressions/"$target"/* "$work"/ 2>/dev/null || true
    limit=$seconds
    case $target in dicom|aecg) limit=$reader_seconds ;; esac
    build/fuzz/bin/fuzz_"$target" "$work" -max_total_time="$limit" -timeout=20 -rss_limit_mb=2048 \
        -max_len=70000 -print_final_stats=1 -artifact_prefix="$findings"/ \
        >build/fuzz/"$target".log 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then status=ok; else status=FINDING; failed=1; fi
    stats=$(grep -E '^stat::(number_of_executed_units|new_units_added)' build/fuzz/"$target".log |
            sed 's/^stat:://; s/: */=/' | tr '\n' ' ')
    coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' build/fuzz/"$target".log | tail -1)
    case $target in dicom|aecg) limit=$reader_seconds ;; *) limit=$seconds ;; esac
    echo "fuzz $target: $status, ${limit}s, $stats$coverage"
    if [ $status != ok ]; then
        tail -n 60 build/fuzz/"$target".log
        ls -l build/fuzz/findings/"$target"/
    fi
done
exit $failed
