#!/usr/bin/env bash
# The Linux test suite under the sanitizers: everything built with
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery) in build/asan and
# run in full, the tool's tests from the Linux build (build/linux, built first
# when missing) run against the sanitized tool, then the library and tests built
# with ThreadSanitizer in build/tsan and every test that starts threads run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
step="AddressSanitizer build"
trap 'echo "== FAILED: $step" >&2' ERR

# -O1 with line tables: reports with file:line at about half the build time of
# -O2 -g. The instrumentation upsets g++'s flow analysis (false null-dereference
# and maybe-uninitialized reports in tests); the warnings are enforced by the
# ordinary builds.
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
step="tests with AddressSanitizer and UndefinedBehaviorSanitizer"
echo "== Linux tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset asan-ubsan -j "$jobs"

# The tool's tests run the tool as a program: the Linux build's test program
# drives the sanitized tool. Every report goes to a file of its own, so that
# none is lost in output a test reads; any report fails the step.
step="the tool's tests against the sanitized tool"
echo "== The tool's tests against the tool built with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs" --target ecgplug_cli_tests
reports=$PWD/build/asan/tool-reports
rm -rf "$reports" && mkdir -p "$reports"
ECGPLUG_TOOL=$PWD/build/asan/bin/ecgplug ECGPLUG_TOOL_SANITIZED=1 \
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$reports/asan \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan \
    ctest --test-dir build/linux -L '^tool$' -j "$jobs" --output-on-failure --timeout 600
if [ -n "$(ls -A "$reports")" ]; then
    cat "$reports"/*
    echo "== FAILED: $step (the sanitized tool reported the above)" >&2
    exit 1
fi

step="ThreadSanitizer build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
step="concurrency tests with ThreadSanitizer"
echo "== Concurrency tests with ThreadSanitizer"
log=build/tsan/concurrency.log
if ! (cd build/tsan/bin && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ./ecgplug_thread_tests) >"$log" 2>&1; then
    cat "$log"
    echo "== FAILED: $step" >&2
    exit 1
fi
grep -E '^\[  PASSED  \]' "$log"
# A program without tests would pass silently.
grep -qE '^\[  PASSED  \] [1-9]' "$log" || { echo "== FAILED: no thread test ran" >&2; exit 1; }
echo "== PASSED: the sanitizers found nothing"
