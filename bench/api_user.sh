#!/usr/bin/env bash
# `qv api user` against the local test service, side by side with curl making
# the same request through the same proxy with the same CA.
# Usage: bench/api_user.sh path/to/qv path/to/qv-test-service
set -euo pipefail
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"

echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
# curl gets the same headers qv sends; the token goes in a file, not on a command line.
headers=$work/headers
umask 077
printf 'Accept: application/json\nAuthorization: Bearer %s\n' "$QV_DEMO_TOKEN" >"$headers"
curl_cmd="curl -sS --fail --proxy $HTTPS_PROXY --cacert $SSL_CERT_FILE -H @$headers https://api.quarvel.com/api/v5/user"
# Both must answer the same before they are timed.
[[ "$($curl_cmd)" == "$("$qv" api user)" ]] || { echo "qv and curl disagree" >&2; exit 1; }

hyperfine -N --warmup 20 --runs "${RUNS:-200}" --export-markdown "$work/api_user.md" \
  "$curl_cmd" "$qv api user" >/dev/null
sed -e "s|$qv|qv|g" -e "s|$curl_cmd|curl (same request)|" "$work/api_user.md"
