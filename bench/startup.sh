#!/usr/bin/env bash
# Start-up cost of commands that make no request, against /bin/true and a
# one-line C++ program (built like qv: -O2, static C++ runtime; and once fully
# static, the floor of any program here) in the same run, and their peak memory.
# Usage: bench/startup.sh path/to/qv
set -euo pipefail
qv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cfg=$(mktemp -d)
trap 'rm -rf "$cfg"' EXIT
export QV_CONFIG_DIR=$cfg

printf '#include <cstdio>\nint main() { std::puts("qv version dev"); }\n' >"$cfg/one_line.cpp"
c++ -O2 -static-libstdc++ -static-libgcc -s "$cfg/one_line.cpp" -o "$cfg/one-line-c++"
c++ -O2 -static-pie -s "$cfg/one_line.cpp" -o "$cfg/one-line-c++-static"

hyperfine -N --warmup 50 --runs 500 --export-csv "$cfg/startup.csv" \
  '/bin/true' \
  "$cfg/one-line-c++" \
  "$cfg/one-line-c++-static" \
  "$qv version" \
  "$qv --help" \
  "$qv schema" \
  "$qv __complete help --topic ''" >/dev/null
# The goal is on the median, which hyperfine's markdown table leaves out.
echo "| Command | Median [ms] | Mean [ms] | Min [ms] | Max [ms] |"
echo "|:---|---:|---:|---:|---:|"
tail -n +2 "$cfg/startup.csv" | sed -e "s|$qv|qv|g" -e "s|$cfg/||" |
  awk -F, '{ printf "| `%s` | %.2f | %.2f | %.2f | %.2f |\n", $1, $4 * 1000, $2 * 1000, $7 * 1000, $8 * 1000 }' 

echo
echo "| Command | Peak memory (max RSS) |"
echo "|:---|---:|"
for args in "version" "--help" "schema" "__complete help --topic ''"; do
  kb=$(eval /usr/bin/time -f %M "$qv" $args 2>&1 >/dev/null | tail -1)
  echo "| \`qv $args\` | ${kb} KiB |"
done
