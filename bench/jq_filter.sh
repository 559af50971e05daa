#!/usr/bin/env bash
# --jq and --template over one answer of COUNT issues (10,000 by default) as the
# local test service writes them, beside `qv ... --json | jq -r` on the same
# answer: hyperfine, and a check that --jq prints what the pipe prints.
# Usage: bench/jq_filter.sh path/to/qv path/to/qv-test-service
set -euo pipefail
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"
command -v hyperfine >/dev/null || { echo "hyperfine is needed (make bench installs it)" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is needed" >&2; exit 1; }

count=${COUNT:-10000}
item='{"id":{n},"number":"{n}","title":"Document the install steps {n} ✓","body":"Line one\\nline two","state":"open","html_url":"https://quarvel.com/demo/hello-world/issues/{n}","user":{"id":1000,"login":"demo","name":"Demo User","email":"","avatar_url":"https://quarvel.com/assets/avatar/demo.png","html_url":"https://quarvel.com/demo","created_at":"2024-01-15T09:30:00+08:00"},"assignees":[],"labels":[{"id":1003,"name":"docs","color":"0075ca","description":""}],"milestone":null,"created_at":"2026-12-15T04:15:18Z","updated_at":"2026-12-15T04:15:18Z","closed_at":null,"comments":0}'
awk -v item="$item" -v count="$count" 'BEGIN {
  printf "["
  for (n = 1; n <= count; n++) { s = item; gsub(/\{n\}/, n, s); if (n > 1) printf ","; printf "%s", s }
  printf "]"
}' >"$work/answer.json"
echo "answer: $(wc -c <"$work/answer.json") bytes, $count issues"

# shellcheck source=bench/serve_answer.sh
source "$(dirname "$0")/serve_answer.sh"
serve_answer "$work/answer.json" /api/v5/repos/demo/hello-world/issues
echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null

list="$qv issue list -R demo/hello-world --limit $count"
$list --jq '.[].title' >"$work/jq-flag.txt"
$list --json | jq -r '.[].title' >"$work/jq-pipe.txt"
cmp "$work/jq-flag.txt" "$work/jq-pipe.txt"
echo "--jq and the pipe agree: $(wc -l <"$work/jq-flag.txt") lines, sha1 $(sha1sum <"$work/jq-flag.txt" | cut -c1-12)"

hyperfine --warmup 2 --runs "${RUNS:-20}" -N --export-markdown "$work/table.md" \
  -n "qv --jq" "$list --jq .[].title" \
  -n "qv --json | jq -r" "sh -c '$list --json | jq -r .[].title'" \
  -n "qv --template" "$list --template '{{range .}}{{.Title}}{{\"\\n\"}}{{end}}'" \
  -n "qv --json" "$list --json" >/dev/null
cat "$work/table.md"
