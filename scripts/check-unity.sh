#!/usr/bin/env bash
# Compiles every target as one unit, warnings as errors. The normal build puts
# eight files in a unit, and which files share one shifts as files come and go;
# one unit per target holds every pair at once, so a name private to one file
# that another file also declares (or shadows) fails here first.
# Usage: scripts/check-unity.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/unity-check}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_WERROR=ON -DQV_UNITY=ON -DQV_UNITY_BATCH=0 >/dev/null
ninja -C "$build"
