# Sourced by benchmarks after scripts/service-env.sh: serve_answer FILE PATH
# makes the local service answer every GET of PATH with the text of FILE.
# shellcheck shell=bash
serve_answer() {
  jq -Rs --arg path "$2" '{method: "GET", path: $path, faults: [{status: 200, body: ., sticky: true}]}' "$1" \
    >"$work/fault.json"
  curl -sS --fail --noproxy '*' --cacert "$SSL_CERT_FILE" -H 'Content-Type: application/json' \
    -X POST --data-binary @"$work/fault.json" "$QV_TEST_SERVICE_CONTROL/faults" >/dev/null
}
