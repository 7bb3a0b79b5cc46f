#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS seconds each (default 60), JOBS
# targets at a time (default: the number of processors):
#   fuzz/run.sh [SECONDS] [JOBS]
# Targets are fuzz/fuzz_<name>.cpp; each keeps its corpus in fuzz/corpus/<name>/.
# Each target's output goes to a log of its own, printed whole when the
# target fails. A crash stops the run; the input that crashed becomes a
# fixture of the parser's test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
JOBS=${2:-$(nproc)}

shopt -s nullglob
sources=(fuzz/fuzz_*.cpp)
if ((${#sources[@]} == 0)); then
  echo "fuzz: no targets yet"
  exit 0
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One target: its output in $logs/<name>.log.
run_one() {
  local name=$1
  # Absolute paths: a target may change its working directory.
  local corpus="$PWD/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$corpus"
  local work
  work=$(mktemp -d)
  "build/fuzz/fuzz/$name" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" "$corpus" >"$logs/$name.log" 2>&1
}

# What a finished target says: its runs, or its whole log when it failed.
report() {
  local name=$1 status=$2
  if ((status == 0)); then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -1)
    echo "fuzz: $name: ${runs:-?} runs in ${SECONDS_EACH} s"
  else
    cat "$logs/$name.log"
    echo "fuzz: $name failed (exit $status)"
  fi
}

declare -A running=()  # pid -> target
failed=0
# Waits for one running target and reports it.
reap_one() {
  local status=0 done_pid
  wait -n -p done_pid "${!running[@]}" || status=$?
  report "${running[$done_pid]}" "$status"
  ((status == 0)) || failed=1
  unset "running[$done_pid]"
}
for src in "${sources[@]}"; do
  name=$(basename "$src" .cpp)
  while ((${#running[@]} >= JOBS)); do
    reap_one
  done
  ((failed == 0)) || break
  run_one "$name" &
  running[$!]=$name
done
while ((${#running[@]} > 0)); do
  reap_one
done
exit "$failed"
