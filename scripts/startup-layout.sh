#!/usr/bin/env bash
# Rewrites cmake/startup-order.txt: the functions that the commands making no
# request execute, most widely shared first. The release link places them side
# by side, so a start maps a few pages of code instead of pages scattered over
# the whole program (each one a page fault). Run it after changing what those
# commands execute; a stale list only costs speed, never correctness.
# Usage: scripts/startup-layout.sh [build-dir]   (needs valgrind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/layout}
# The release build's flags, unstripped so the functions keep their names.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_STRIP=OFF >/dev/null
ninja -C "$build" qv >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QV_CONFIG_DIR=$work
runs=("version" "--help" "schema" "__complete help --topic ''" "" "help --topics" "issue --help" "completion bash")
i=0
for args in "${runs[@]}"; do
  eval valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/cg.$i" "$build/qv" "$args" >/dev/null 2>&1
  # Each run's names, once: callgrind names a function at its first mention only.
  grep -hoE '^c?fn=\([0-9]+\) .+' "$work/cg.$i" | sed -E 's/^c?fn=\([0-9]+\) //' | sort -u >"$work/names.$i"
  i=$((i + 1))
done

# Functions of this program only (the C library is not laid out here); one
# section per function, named after it.
nm --defined-only "$build/qv" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$work/ours"
# main and static initialisers live in .text.startup.<name>.
cat "$work"/names.* | sort | uniq -c | sort -k1,1nr -k2,2 | awk '{ print $2 }' |
  grep -Fxf "$work/ours" |
  awk '{ print (($0 == "main" || $0 ~ /^_GLOBAL__sub_I_/) ? ".text.startup." : ".text.") $0 }' \
    >"$root/cmake/startup-order.txt"
echo "cmake/startup-order.txt: $(wc -l <"$root/cmake/startup-order.txt") functions"
