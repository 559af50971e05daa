#!/usr/bin/env bash
# Rewrites cmake/startup-order.txt: first the functions that the commands
# making no request execute, most widely shared first; then those that
# commands asking the local test service execute besides (the client, the
# transport, the listing pager, the records' readers and writers). The release
# link places them side by side in that order, so a start maps a few pages of
# code instead of pages scattered over the whole program (each one a page
# fault, and with the kernel's read-around, up to sixteen pages of memory).
# Run it after changing what those commands execute; a stale list only costs
# speed, never correctness.
# Usage: scripts/startup-layout.sh [build-dir]   (needs valgrind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/layout}
jobs=${JOBS:-$(nproc)}
# The release build's flags, unstripped so the functions keep their names;
# the tests' tree only for the local test service.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON -DQV_STRIP=OFF >/dev/null
ninja -C "$build" -j "$jobs" qv qv-test-service >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Each run's names, once: callgrind names a function at its first mention only.
names() {
  local file=$1
  shift
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$file" "$@" >/dev/null 2>&1 || true
  grep -hoE '^c?fn=\([0-9]+\) .+' "$file" | sed -E 's/^c?fn=\([0-9]+\) //' | sort -u >"$file.names"
}

mkdir "$out/start" "$out/requests"
(
  export QV_CONFIG_DIR=$out/config
  mkdir "$QV_CONFIG_DIR"
  runs=("version" "--help" "schema" "__complete help --topic ''" "" "help --topics" "issue --help" "completion bash")
  i=0
  for args in "${runs[@]}"; do
    eval names "$out/start/cg.$i" "$build/qv" "$args"
    i=$((i + 1))
  done
)
(
  # shellcheck source=scripts/service-env.sh
  source "$root/scripts/service-env.sh" "$build/qv" "$build/tests/qv-test-service"
  echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
  runs=("issue list -R demo/hello-world" "issue list -R demo/hello-world --json" "issue view 1 -R demo/hello-world"
    "issue comments 1 -R demo/hello-world --json" "repo view demo/hello-world --json" "label list -R demo/hello-world"
    "api user")
  i=0
  for args in "${runs[@]}"; do
    eval names "$out/requests/cg.$i" "$qv" "$args"
    i=$((i + 1))
  done
)

# Functions of this program only (the C library is not laid out here); one
# section per function, named after it. main and static initialisers live in
# .text.startup.<name>.
nm --defined-only "$build/qv" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$out/ours"
by_use() { cat "$@" | sort | uniq -c | sort -k1,1nr -k2,2 | awk '{ print $2 }' | grep -Fxf "$out/ours" || true; }
by_use "$out"/start/*.names >"$out/start.order"
by_use "$out"/requests/*.names | grep -vFxf "$out/start.order" >"$out/requests.order" || true
# A complete-object constructor or destructor (C1, D1) is usually an alias in
# the section of the base-object one (C2, D2), so that name follows it (gold
# passes over names no section has).
cat "$out/start.order" "$out/requests.order" |
  awk '{ print (($0 == "main" || $0 ~ /^_GLOBAL__sub_I_/) ? ".text.startup." : ".text.") $0
         base = $0
         if (gsub(/C1E/, "C2E", base) + gsub(/C1I/, "C2I", base) + gsub(/D1E/, "D2E", base) > 0) print ".text." base }' \
    >"$root/cmake/startup-order.txt"
echo "cmake/startup-order.txt: $(wc -l <"$out/start.order") functions of start-up, then $(wc -l <"$out/requests.order") of requests"
