#!/usr/bin/env bash
# Builds everything (engine, tools, tests, benchmarks) with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset asan
cmake --build --preset asan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset asan -j "$(nproc)"
