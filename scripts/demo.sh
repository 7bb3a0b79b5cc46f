#!/usr/bin/env bash
# Builds navi-demo and runs it: scripts/demo.sh [navi-demo options]
# (default: --seconds 3 with this installation's data folder).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target navi-demo
if (($# == 0)); then
  set -- --seconds 3
fi
exec build/default/tools/navi-demo/navi-demo "$@"
