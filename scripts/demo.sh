#!/usr/bin/env bash
# Builds navi-demo in the optimised tree (preset release, build/release) and
# runs it: scripts/demo.sh [navi-demo options]
#
# Without options it is the demo drive across the sample city, written into
# build/demo (frames and spoken prompts; see navi-demo --help). Options are
# passed on; a demo drive without --out still writes into build/demo, and
# --seconds, --gpx or --drive run the host loop instead. NAVI_AUDIO=alsa plays
# the spoken prompts aloud after the drive. Prints how long the build and the
# demo took.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
cmake --preset release >/dev/null
cmake --build --preset release --target navi-demo
echo "demo.sh: build took $((SECONDS - start)) s"

hostLoop=0
haveOut=0
for arg in "$@"; do
  case "$arg" in
    --seconds | --gpx | --drive) hostLoop=1 ;;
    --out) haveOut=1 ;;
  esac
done
if ((hostLoop == 0 && haveOut == 0)); then
  set -- "$@" --out build/demo
fi

start=$SECONDS
status=0
build/release/tools/navi-demo/navi-demo "$@" || status=$?
echo "demo.sh: demo took $((SECONDS - start)) s"
exit "$status"
