#!/usr/bin/env bash
# `qv issue comments` over 1,000 comments (pages of 100) against the local test
# service, side by side with one curl process asking for the same pages through
# the same proxy with the same CA. Also checks that each opens one TLS connection.
# Usage: bench/issue_comments.sh path/to/qv path/to/qv-test-service
set -euo pipefail
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"

control() {
  curl -sS --fail --noproxy '*' --cacert "$SSL_CERT_FILE" -H 'Content-Type: application/json' "$@"
}
# Issue 2 of the demo repository starts without comments; give it 1,000.
{
  printf '{"comments": ['
  for i in $(seq 1 1000); do
    ((i > 1)) && printf ','
    printf '{"repo": "demo/hello-world", "issue": 2, "body": "Comment %d of the benchmark"}' "$i"
  done
  printf ']}'
} >"$work/seed.json"
control -X POST --data-binary @"$work/seed.json" "$QV_TEST_SERVICE_CONTROL/seed" >/dev/null

echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
umask 077
printf 'Accept: application/json\nAuthorization: Bearer %s\n' "$QV_DEMO_TOKEN" >"$work/headers"

# Learn the pages qv asks for, then have curl fetch exactly those in one process.
control -X DELETE "$QV_TEST_SERVICE_CONTROL/requests" >/dev/null
before=$(control "$QV_TEST_SERVICE_CONTROL/connects" | grep -o '"api' | wc -l)
count=$("$qv" issue comments 2 -R demo/hello-world --json | grep -c '"body": "Comment ')
after=$(control "$QV_TEST_SERVICE_CONTROL/connects" | grep -o '"api' | wc -l)
[[ $count == 1000 ]] || { echo "qv printed $count comments, expected 1000" >&2; exit 1; }
echo "qv issue comments: 1000 comments, $((after - before)) TLS connection(s) to the API host"
urls=()
while IFS= read -r q; do
  urls+=("https://api.quarvel.com/api/v5/repos/demo/hello-world/issues/2/comments?$q")
done < <(control "$QV_TEST_SERVICE_CONTROL/requests" | grep -o '"query": *"[^"]*"' | sed 's/.*"\([^"]*\)"$/\1/')
echo "requests per run: ${#urls[@]}"

{
  echo "proxy = \"$HTTPS_PROXY\""
  echo "cacert = \"$SSL_CERT_FILE\""
  echo "header = \"@$work/headers\""
  echo "silent"
  echo "show-error"
  echo "fail"
  for u in "${urls[@]}"; do
    echo "url = \"$u\""
    echo "output = /dev/null"
  done
} >"$work/curl.cfg"
before=$(control "$QV_TEST_SERVICE_CONTROL/connects" | grep -o '"api' | wc -l)
curl -K "$work/curl.cfg"
after=$(control "$QV_TEST_SERVICE_CONTROL/connects" | grep -o '"api' | wc -l)
echo "curl (same requests, one process): $((after - before)) TLS connection(s)"

hyperfine -N --warmup 5 --runs "${RUNS:-50}" --export-markdown "$work/comments.md" --export-json "$work/comments.json" \
  "curl -K $work/curl.cfg" "$qv issue comments 2 -R demo/hello-world --json" >/dev/null
sed -e "s|$qv|qv|g" -e "s|curl -K $work/curl.cfg|curl (same requests, one process)|" "$work/comments.md"
echo
# Processor time (user + system, mean over the runs): the clients' own work,
# which the service's share of the wall time hides.
jq -r '.results[] | "\(.command): processor time \((.user + .system) * 1000 | . * 10 | round / 10) ms (user \(.user * 1000 | . * 10 | round / 10), system \(.system * 1000 | . * 10 | round / 10))"' \
  "$work/comments.json" | sed -e "s|$qv|qv|g" -e "s|curl -K $work/curl.cfg|curl|"
# The same through perf's task clock, where it counts: the process's own
# time from its exec, 40 runs each in turns, three rounds.
if perf stat -x, -e task-clock true 2>/dev/null >/dev/null; then
  for round in 1 2 3; do
    for c in "curl -K $work/curl.cfg" "$qv issue comments 2 -R demo/hello-world --json"; do
      perf stat -x, -e task-clock -r 40 $c 2>&1 >/dev/null | grep task-clock |
        awk -F, -v c="$c" -v r="$round" '{ printf "round %s, %s: task clock %.1f ms (+-%s)\n", r, c, $1, $4 }' |
        sed -e "s|$qv|qv|g" -e "s|curl -K $work/curl.cfg|curl|"
    done
  done
fi
# Peak memory of one run of each.
for c in "curl -K $work/curl.cfg" "$qv issue comments 2 -R demo/hello-world --json" "$qv version"; do
  /usr/bin/time -f "%M" -o "$work/rss" $c >/dev/null
  echo "$c: peak memory $(cat "$work/rss") KiB" | sed -e "s|$qv|qv|g" -e "s|curl -K $work/curl.cfg|curl|"
done
