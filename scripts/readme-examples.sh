#!/usr/bin/env bash
# Runs the examples of README.md: every fenced block whose info string is
# exactly "sh example", in order, each with bash -euo pipefail from the top of
# the tree, after building the programs they use in the release tree
# (build/release). Output files go under build/examples/.
#
# Prints "readme-examples: <n>/<N> <first line of the block>" before each
# block and "readme-examples: ok" after it; a block that fails shows its
# output and the script exits 1 after the rest have run. Fails as well when
# README.md holds no example block.
set -euo pipefail
cd "$(dirname "$0")/.."

# The programs the examples run, and the data set they read.
targets=(navi-render navi-route navi-drive navi-replay navi-say citybuild navi-data)

blocks_dir=$(mktemp -d)
trap 'rm -rf "$blocks_dir"' EXIT

# One file per block: <blocks_dir>/<n>.sh, n from 1.
awk -v dir="$blocks_dir" '
  !inside && $0 == "```sh example" { inside = 1; n++; file = dir "/" n ".sh"; printf "" > file; next }
  inside && /^```[[:space:]]*$/ { inside = 0; close(file); next }
  inside { print >> file }
  END { if (inside) { print "readme-examples: README.md: example block " n " is not closed" > "/dev/stderr"; exit 1 } }
' README.md

mapfile -t blocks < <(find "$blocks_dir" -name '*.sh' -printf '%f\n' | sort -n)
total=${#blocks[@]}
if ((total == 0)); then
  echo "readme-examples: README.md has no \`\`\`sh example block" >&2
  exit 1
fi

cmake --preset release >/dev/null
cmake --build --preset release --target "${targets[@]}"

mkdir -p build/examples
failed=0
for ((i = 1; i <= total; i++)); do
  block="$blocks_dir/$i.sh"
  echo "readme-examples: $i/$total $(head -n 1 "$block" | sed 's/[[:space:]]*\\$//')"
  if output=$(bash -euo pipefail "$block" 2>&1); then
    echo "readme-examples: ok"
  else
    rc=$?
    echo "$output"
    echo "readme-examples: example $i failed (exit $rc)"
    failed=$((failed + 1))
  fi
done

if ((failed > 0)); then
  echo "readme-examples: $failed of $total examples failed" >&2
  exit 1
fi
echo "readme-examples: $total examples ran, all passed"
