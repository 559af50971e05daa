#!/usr/bin/env bash
# Start-up cost of commands that make no request, against /bin/true in the same
# run, and their peak memory. Usage: bench/startup.sh path/to/qv
set -euo pipefail
qv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cfg=$(mktemp -d)
trap 'rm -rf "$cfg"' EXIT
export QV_CONFIG_DIR=$cfg

hyperfine -N --warmup 50 --runs 500 --export-markdown "$cfg/startup.md" \
  '/bin/true' \
  "$qv version" \
  "$qv --help" \
  "$qv schema" \
  "$qv __complete help --topic ''" >/dev/null
sed -e "s|$qv|qv|g" "$cfg/startup.md"

echo
echo "| Command | Peak memory (max RSS) |"
echo "|:---|---:|"
for args in "version" "--help" "schema" "__complete help --topic ''"; do
  kb=$(eval /usr/bin/time -f %M "$qv" $args 2>&1 >/dev/null | tail -1)
  echo "| \`qv $args\` | ${kb} KiB |"
done
