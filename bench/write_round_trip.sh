#!/usr/bin/env bash
# A write is one round trip: `qv pr comment` against curl POSTing the same
# JSON body to the same address (same proxy hop, CA and token), side by side.
# Prints the requests each one made as the local test service logged them
# (method, path, and any Expect header), then the times.
# Usage: bench/write_round_trip.sh path/to/qv path/to/qv-test-service [path/to/other/qv ...]
set -euo pipefail
others=("${@:3}")
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"

control() {
  curl -sS --fail --noproxy '*' --cacert "$SSL_CERT_FILE" -H 'Content-Type: application/json' "$@"
}
control -X POST --data-binary @- "$QV_TEST_SERVICE_CONTROL/seed" >/dev/null <<'EOF'
{"branches": [{"repo": "demo/hello-world", "name": "bench", "commits": [{"message": "Bench", "files": {"bench.txt": "x\n"}}]}],
 "pulls": [{"repo": "demo/hello-world", "title": "Bench", "head": "bench", "base": "main"}]}
EOF
echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
umask 077
printf 'Accept: application/json\nContent-Type: application/json\nAuthorization: Bearer %s\n' "$QV_DEMO_TOKEN" >"$work/headers"
# A comment of a few KiB: long enough that libcurl would announce it with
# "Expect: 100-continue" and wait for the answer to that first.
body=$(printf 'A comment of the benchmark. %.0s' $(seq 1 150))
printf '{"body": "%s"}' "$body" >"$work/body.json"
url="https://api.quarvel.com/api/v5/repos/demo/hello-world/pulls/1/comments"
curl_cmd="curl -sS --fail -o /dev/null --proxy $HTTPS_PROXY --cacert $SSL_CERT_FILE -H @$work/headers --data-binary @$work/body.json $url"

requests() {
  control "$QV_TEST_SERVICE_CONTROL/requests" |
    jq -r '.[] | "    \(.method) \(.path) \(.body | length) bytes\([.headers[] | select(.[0] | ascii_downcase == "expect") | ", Expect: " + .[1]] | join(""))"'
}
for cmd in "$curl_cmd" "$qv pr comment 1 -R demo/hello-world --body-file $work/body.txt" "${others[@]/%/ pr comment 1 -R demo/hello-world --body-file $work/body.txt}"; do
  printf '%s' "$body" >"$work/body.txt"
  control -X DELETE "$QV_TEST_SERVICE_CONTROL/requests" >/dev/null
  $cmd >/dev/null
  echo "$cmd" | sed -e "s|$work/||g" -e "s|--proxy [^ ]* --cacert [^ ]*|(proxy, CA)|"
  requests
done

cmds=("$curl_cmd" "$qv pr comment 1 -R demo/hello-world --body-file $work/body.txt")
for o in "${others[@]}"; do cmds+=("$o pr comment 1 -R demo/hello-world --body-file $work/body.txt"); done
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-markdown "$work/write.md" "${cmds[@]}" >/dev/null
sed -e "s|$curl_cmd|curl (same POST)|" -e "s|--body-file $work/body.txt|--body-file body.txt|" "$work/write.md"
