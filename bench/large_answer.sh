#!/usr/bin/env bash
# Peak memory and time of `qv issue list --json` when the service answers with
# one page of about 60 MiB (SIZE_MIB) of issues. SHAPE=issue (the default)
# repeats an issue as the local test service writes it (about 560 bytes, with
# its author and a label); SHAPE=small repeats the service's generated entry
# (five members, about 80 bytes), the most records per byte.
# Usage: bench/large_answer.sh path/to/qv path/to/qv-test-service [path/to/other/qv ...]
set -euo pipefail
others=("${@:3}")
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"

size=$((${SIZE_MIB:-60} << 20))
case ${SHAPE:-issue} in
  issue) item='{"id":{n},"number":"{n}","title":"Document the install steps {n}","body":"","state":"open","html_url":"https://quarvel.com/demo/hello-world/issues/{n}","user":{"id":1000,"login":"demo","name":"Demo User","email":"","avatar_url":"https://quarvel.com/assets/avatar/demo.png","html_url":"https://quarvel.com/demo","created_at":"2024-01-15T09:30:00+08:00"},"assignees":[],"labels":[{"id":1003,"name":"docs","color":"0075ca","description":""}],"milestone":null,"created_at":"2026-12-15T04:15:18Z","updated_at":"2026-12-15T04:15:18Z","closed_at":null,"comments":0}' ;;
  small) item='{"id":{n},"number":"{n}","title":"Entry {n}","body":"Entry {n}","state":"open"}' ;;
  *) echo "SHAPE is issue or small" >&2; exit 2 ;;
esac
# A JSON array of `item` with {n} numbered, as close to `size` bytes as whole entries allow.
awk -v item="$item" -v size="$size" 'BEGIN {
  parts = split(item, piece, /\{n\}/)
  printf "["; total = 1
  for (n = 1; ; n++) {
    len = length(item) - 3 * (parts - 1) + (parts - 1) * length(n "")
    if (total + len + 2 > size) break
    if (n > 1) printf ","
    for (i = 1; i < parts; i++) printf "%s%d", piece[i], n
    printf "%s", piece[parts]; total += len + 1
  }
  printf "]"; print n - 1 > "/dev/stderr"
}' >"$work/answer.json" 2>"$work/count"
echo "answer: $(wc -c <"$work/answer.json") bytes, $(cat "$work/count") issues (${SHAPE:-issue})"

# shellcheck source=bench/serve_answer.sh
source "$(dirname "$0")/serve_answer.sh"
serve_answer "$work/answer.json" /api/v5/repos/demo/hello-world/issues

echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
echo
echo "| Command | Exit | Wall [s] | Processor [s] | Peak RSS [MiB] |"
echo "|:---|---:|---:|---:|---:|"
for bin in "$qv" "${others[@]}"; do
  for args in "version" "issue list -R demo/hello-world --json"; do
    rc=0
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bin" $args >"$work/out.json" 2>"$work/err" || rc=$?
    read -r wall user sys rss <"$work/time"
    [[ $rc == 0 ]] || sed 's/^/    /' "$work/err" >&2
    echo "| \`$bin $args\` | $rc | $wall | $(echo "$user + $sys" | bc) | $((rss / 1024)) |"
  done
  if [[ $rc == 0 ]]; then
    echo "    printed $(grep -c '^    "number"' "$work/out.json") issues, $(wc -c <"$work/out.json") bytes, sha1 $(sha1sum <"$work/out.json" | cut -c1-12)"
  fi
done
