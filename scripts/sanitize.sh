#!/usr/bin/env bash
# The Linux test suite under the sanitizers: everything built with
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery) in build/asan and
# run in full, then the library and tests built with ThreadSanitizer in build/tsan
# and every test that starts threads run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# -O1 with line tables: reports with file:line at about half the build time of
# -O2 -g. The instrumentation upsets g++'s flow analysis (false null-dereference
# reports in tests); the warnings are enforced by the ordinary builds.
configure() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DECGPLUG_SANITIZE="$2" \
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
          -DCMAKE_CXX_FLAGS=-Wno-error=null-dereference -DECGPLUG_BENCHMARKS=OFF "${@:3}" >/dev/null
}

configure build/asan address,undefined
cmake --build build/asan -j "$jobs"
echo "== Linux tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"

configure build/tsan thread -DECGPLUG_TOOLS=OFF
cmake --build build/tsan -j "$jobs" --target ecgplug_thread_tests
echo "== Concurrency tests with ThreadSanitizer"
log=build/tsan/concurrency.log
if ! (cd build/tsan/bin && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ./ecgplug_thread_tests) >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
grep -E '^\[  PASSED  \]' "$log"
# A program without tests would pass silently.
grep -qE '^\[  PASSED  \] [1-9]' "$log" || { echo "no thread test ran" >&2; exit 1; }
