#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS seconds each (default 60):
#   fuzz/run.sh [SECONDS]
# Targets are fuzz/fuzz_<name>.cpp; each keeps its corpus in fuzz/corpus/<name>/.
# A crash stops the run; the input that crashed becomes a fixture of the
# parser's test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}

shopt -s nullglob
sources=(fuzz/fuzz_*.cpp)
if ((${#sources[@]} == 0)); then
  echo "fuzz: no targets yet"
  exit 0
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for src in "${sources[@]}"; do
  name=$(basename "$src" .cpp)
  # Absolute paths: a target may change its working directory.
  corpus="$PWD/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$corpus"
  work=$(mktemp -d)
  echo "fuzz: $name for ${SECONDS_EACH}s"
  "build/fuzz/fuzz/$name" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" "$corpus"
done
