#!/usr/bin/env bash
# Builds every benchmark program in Release and prints one line per comparison:
#
#   <name>: ours <value> <unit>, <peer> <value> <unit>, ratio <speed-up>
#
# or, for a figure without a peer, "<name>: ours <value> <unit>",
# where the ratio is ours/peer as a speed-up (> 1 means we are faster).
#
# Pairing convention: inside a bench_* program, a benchmark named
#   BM_<comparison>/ours          is compared with
#   BM_<comparison>/<peer>        (one line per peer; e.g. glibc-malloc, libxml2).
# Further name parts (arguments, e.g. BM_x/ours/1024) become part of the
# comparison name; the time base a benchmark chose (real_time, manual_time)
# and fixed run counts (iterations:N, repeats:N) do not. Rates come from items_per_second (ops/s, or <label>/s when the
# benchmark sets a label, e.g. SetLabel("frames") for frames/s, printed with
# k/M/G prefixes unless the label is a compound unit such as "audio-s") or
# bytes_per_second (B/s); a share in per cent comes from the user counter
# "percent" (higher is better); a plain number of things from the user counter
# "count", reported in the benchmark's label (e.g. SetLabel("reads")); a time
# the benchmark measured itself, in milliseconds, from the user counter "ms"
# (lower is better, e.g. a median latency);
# a benchmark with none of these is compared by
# real time per iteration, reported per <label> when a side sets one (e.g.
# SetLabel("prompt") for ms/prompt).
# With repetitions, the median is used.
# A benchmark whose label holds "{...}" fields is a figure line of its own: its
# label is printed with its user counters filled in (Python format fields,
# e.g. SetLabel("x: rtf {rtf:.3f}") with the counter "rtf"), no "ours" and no
# peer; a label may hold several lines. New benchmarks need no change here:
# add a bench_<topic> executable to bench/CMakeLists.txt and follow the names.
#
# Environment:
#   BENCH_MIN_TIME      seconds per benchmark run (default 0.2)
#   BENCH_REPETITIONS   repetitions per benchmark, run interleaved in random order
#                       so that load changes hit both sides alike; median reported (default 5)
#   BENCH_FILTER        regular expression passed as --benchmark_filter
#   BENCH_BUILD_DIR     run the bench_* programs already built in this folder
#                       instead of configuring and building the release preset
#                       (the optimised tree the demo and the tools share)
#   BENCH_JSON_DIR      keep the raw JSON output in this folder
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

min_time="${BENCH_MIN_TIME:-0.2}"
repetitions="${BENCH_REPETITIONS:-5}"
filter="${BENCH_FILTER:-.}"

if [[ -n "${BENCH_BUILD_DIR:-}" ]]; then
    build_dir="$BENCH_BUILD_DIR"
else
    build_dir="$root/build/release"
    mapfile -t targets < <(grep -oE 'add_executable\(\s*bench_[A-Za-z0-9_]+' bench/CMakeLists.txt |
        sed -E 's/add_executable\(\s*//' | sort -u)
    if [[ ${#targets[@]} -eq 0 ]]; then
        echo "run.sh: no bench_* targets in bench/CMakeLists.txt" >&2
        exit 1
    fi
    # Build output goes to stderr: stdout carries only the comparison lines.
    cmake --preset release >&2
    cmake --build --preset release --target "${targets[@]}" >&2
fi

mapfile -t programs < <(find "$build_dir" -type f -name 'bench_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort)
if [[ ${#programs[@]} -eq 0 ]]; then
    echo "run.sh: no bench_* programs under $build_dir" >&2
    exit 1
fi

json_dir="${BENCH_JSON_DIR:-}"
if [[ -z "$json_dir" ]]; then
    json_dir="$(mktemp -d)"
    trap 'rm -rf "$json_dir"' EXIT
fi
mkdir -p "$json_dir"

status=0
json_files=()
for program in "${programs[@]}"; do
    # A program none of whose benchmarks the filter selects is skipped.
    if [[ -z "$("$program" --benchmark_list_tests=true --benchmark_filter="$filter" 2>/dev/null)" ]]; then
        continue
    fi
    out="$json_dir/$(basename "$program").json"
    if "$program" --benchmark_format=json --benchmark_out_format=json --benchmark_out="$out" \
        --benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions" \
        --benchmark_enable_random_interleaving=true --benchmark_filter="$filter" >/dev/null; then
        json_files+=("$out")
    else
        echo "run.sh: $(basename "$program") failed" >&2
        status=1
    fi
done

if [[ ${#json_files[@]} -gt 0 ]]; then
    python3 - "${json_files[@]}" <<'PY' || status=1
import json
import re
import sys

# comparison -> {side -> (kind, value)}, in the order the programs register them
comparisons = {}
# comparison -> what a timed comparison counts per iteration (a side's label)
per_iteration = {}
# comparison -> its figure line (a label with counter fields, filled in)
figure_lines = {}
failed = False

for path in sys.argv[1:]:
    with open(path) as f:
        runs = json.load(f).get("benchmarks", [])
    with_aggregates = any(r.get("run_type") == "aggregate" for r in runs)
    # Repetitions may run interleaved; report in registration order.
    runs.sort(key=lambda r: (r.get("family_index", 0), r.get("per_family_instance_index", 0)))
    for r in runs:
        name = r.get("run_name", r.get("name", ""))
        if r.get("error_occurred"):
            print(f"run.sh: {name}: {r.get('error_message', 'error')}", file=sys.stderr)
            failed = True
            continue
        if with_aggregates and r.get("aggregate_name") != "median":
            continue
        if not name.startswith("BM_"):
            continue
        parts = [p for p in name[3:].split("/")
                 if p not in ("real_time", "manual_time") and not re.fullmatch(r"(iterations|repeats):\d+", p)]
        if len(parts) < 2:
            continue
        comparison = "/".join([parts[0]] + parts[2:])
        side = parts[1]
        label = r.get("label") or ""
        if "{" in label:
            fields = {k: v for k, v in r.items() if isinstance(v, (int, float)) and not isinstance(v, bool)}
            try:
                figure_lines[comparison] = label.format(**fields)
            except (KeyError, IndexError, ValueError) as e:
                print(f"run.sh: {name}: label {label!r}: {e}", file=sys.stderr)
                failed = True
                continue
            comparisons.setdefault(comparison, {})
            continue
        if "items_per_second" in r:
            unit = r.get("label") or "ops"
            measure = (unit + "/s", float(r["items_per_second"]))
        elif "bytes_per_second" in r:
            measure = ("B/s", float(r["bytes_per_second"]))
        elif "ms" in r:
            measure = ("ms", float(r["ms"]))
        elif "percent" in r:
            measure = ("%", float(r["percent"]))
        elif "count" in r:
            measure = ("#", float(r["count"]))
            per_iteration.setdefault(comparison, r.get("label") or "count")
        else:
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[r.get("time_unit", "ns")]
            measure = ("s/iter", float(r["real_time"]) * scale)
            if r.get("label"):
                per_iteration.setdefault(comparison, r["label"])
        comparisons.setdefault(comparison, {})[side] = measure


def scaled(kind, ours, peer, per="iter"):
    """Unit and divisor chosen from our figure, so both sides read alike."""
    if kind == "s/iter":
        for unit, div in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
            if ours >= div:
                return f"{unit}/{per}", div
        return f"ns/{per}", 1e-9
    if kind in ("%", "ms"):
        return kind, 1.0
    if kind == "#":
        return per, 1.0
    base = kind[:-2]  # "ops", "B" or a label such as "frames"
    if "-" in base:
        return kind, 1.0  # a compound label unit ("audio-s") takes no prefix
    for prefix, div in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if ours >= div:
            return f"{prefix}{base}/s", div
    return kind, 1.0


for comparison, sides in comparisons.items():
    if comparison in figure_lines:
        print(figure_lines[comparison])
        continue
    if "ours" not in sides:
        print(f"run.sh: {comparison}: no 'ours' side", file=sys.stderr)
        continue
    kind, ours = sides["ours"]
    if len(sides) == 1:
        # A figure of our own with no peer to compare with.
        unit, div = scaled(kind, ours, ours, per_iteration.get(comparison, "iter"))
        digits = 2 if kind == "ms" else 1
        print(f"{comparison}: ours {ours / div:.{digits}f} {unit}")
        continue
    for peer, (peer_kind, value) in sides.items():
        if peer == "ours":
            continue
        if peer_kind != kind:
            print(f"run.sh: {comparison}: {peer} measured in {peer_kind}, ours in {kind}", file=sys.stderr)
            continue
        unit, div = scaled(kind, ours, value, per_iteration.get(comparison, "iter"))
        # A rate is better when higher, a time when lower.
        ratio = value / ours if kind in ("s/iter", "ms") else ours / value
        digits = 2 if kind == "ms" else 1
        print(f"{comparison}: ours {ours / div:.{digits}f} {unit}, {peer} {value / div:.{digits}f} {unit}, "
              f"ratio {ratio:.2f}")

sys.exit(1 if failed else 0)
PY
fi

exit "$status"
