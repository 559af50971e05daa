#!/usr/bin/env bash
# Start-up cost of commands that make no request, against /bin/true and a
# one-line C++ program (built like qv: -O2, static C++ runtime; and once fully
# static, the floor of any program here) in the same run, and their peak memory.
# Usage: bench/startup.sh path/to/qv [path/to/other/qv ...]
# With several binaries (a change and its base), their commands take turns in
# the same rounds and each is named by the path given.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 path/to/qv [path/to/other/qv ...]" >&2; exit 2; }
qvs=() labels=() cmds=()
for arg in "$@"; do
  qvs+=("$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")")
  if [ $# -eq 1 ]; then labels+=(qv); else labels+=("$arg"); fi
done
for qv in "${qvs[@]}"; do
  cmds+=("$qv version" "$qv --help" "$qv schema" "$qv __complete help --topic ''")
done
names=()
for i in "${!qvs[@]}"; do names+=(-e "s|${qvs[$i]}|${labels[$i]}|g"); done
cfg=$(mktemp -d)
trap 'rm -rf "$cfg"' EXIT
export QV_CONFIG_DIR=$cfg

printf '#include <cstdio>\nint main() { std::puts("qv version dev"); }\n' >"$cfg/one_line.cpp"
c++ -O2 -static-libstdc++ -static-libgcc -s "$cfg/one_line.cpp" -o "$cfg/one-line-c++"
c++ -O2 -static-pie -s "$cfg/one_line.cpp" -o "$cfg/one-line-c++-static"

# The machine's speed drifts over seconds (other guests, memory management), so
# the commands take turns: ROUNDS rounds of RUNS runs each, and the figure is
# the median of each command's round medians. The goal is on the median, which
# hyperfine's own table leaves out.
rounds=${ROUNDS:-10}
runs=${RUNS:-100}
for round in $(seq "$rounds"); do
  hyperfine -N --warmup 20 --runs "$runs" --export-csv "$cfg/round$round.csv" \
    '/bin/true' \
    "$cfg/one-line-c++" \
    "$cfg/one-line-c++-static" \
    "${cmds[@]}" >/dev/null 2>"$cfg/hyperfine.err" ||
    { cat "$cfg/hyperfine.err" >&2; exit 1; }
done
echo "$rounds rounds of $runs runs"
echo
echo "| Command | Median [ms] | Lowest round median [ms] | Highest round median [ms] | Min [ms] |"
echo "|:---|---:|---:|---:|---:|"
for file in "$cfg"/round*.csv; do tail -n +2 "$file" | awk -F, '{ print NR "," $1 "," $4 * 1000 "," $7 * 1000 }'; done |
  sed "${names[@]}" -e "s|$cfg/||" | sort -t, -k1,1n -k3,3g |
  awk -F, '
    { key = $1; name[key] = $2; n[key]++; med[key, n[key]] = $3
      if (!(key in lo) || $4 < lo[key]) lo[key] = $4 }
    END {
      for (k = 1; k in name; k++) {
        c = n[k]; m = c % 2 ? med[k, (c + 1) / 2] : (med[k, c / 2] + med[k, c / 2 + 1]) / 2
        printf "| `%s` | %.2f | %.2f | %.2f | %.2f |\n", name[k], m, med[k, 1], med[k, c], lo[k]
      }
    }'

echo
echo "| Command | Peak memory (max RSS) |"
echo "|:---|---:|"
for i in "${!qvs[@]}"; do
  for args in "version" "--help" "schema" "__complete help --topic ''"; do
    kb=$(eval /usr/bin/time -f %M "${qvs[$i]}" $args 2>&1 >/dev/null | tail -1)
    echo "| \`${labels[$i]} $args\` | ${kb} KiB |"
  done
done
