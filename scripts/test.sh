#!/usr/bin/env bash
# Builds everything (engine, tools, tests, benchmarks) with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs every test suite. Prints how long
# the build and the tests took.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
cmake --preset asan
cmake --build --preset asan
echo "test.sh: configure and build took $((SECONDS - start)) s"
start=$SECONDS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset asan -j "$(nproc)"
echo "test.sh: tests took $((SECONDS - start)) s"
