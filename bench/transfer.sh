#!/usr/bin/env bash
# Release asset transfers of 1 GiB against the local test service, side by side
# with curl making the same request through the same proxy with the same CA:
# `qv release download` against a curl GET of the asset's address, and
# `qv release upload` against a curl PUT to an upload address of the service.
# Prints wall time and peak memory of each, best of $RUNS (default 3).
# Usage: bench/transfer.sh path/to/qv path/to/qv-test-service
set -euo pipefail
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"

size=${SIZE:-1073741824}
runs=${RUNS:-3}
echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
umask 077
control() { curl -sS --fail --cacert "$SSL_CERT_FILE" -X "$1" "$QV_TEST_SERVICE_CONTROL/$2" ${3:+-d "$3"} >/dev/null; }
control POST seed "{\"releases\": [{\"repo\": \"demo/hello-world\", \"tag\": \"bench\",
  \"assets\": [{\"name\": \"big.bin\", \"size\": $size}]}]}"

auth=$work/auth-header
printf 'Authorization: Bearer %s\n' "$QV_DEMO_TOKEN" >"$auth"
api=https://api.quarvel.com/api/v5/repos/demo/hello-world/releases/bench
curl_get=(curl -sS --fail --proxy "$HTTPS_PROXY" --cacert "$SSL_CERT_FILE")

# Prints "seconds peak-KiB" of a command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}
best() {  # best wall time of $runs runs, with the peak memory of that run
  local bestline='' line
  for ((i = 0; i < runs; i++)); do
    line=$("$@")
    if [[ -z $bestline ]] || awk -v a="${line% *}" -v b="${bestline% *}" 'BEGIN{exit !(a<b)}'; then bestline=$line; fi
  done
  echo "$bestline"
}

down_curl() { rm -f "$work/curl.bin"; measure "${curl_get[@]}" -H "@$auth" -o "$work/curl.bin" "$api/attach_files/big.bin/download"; }
down_qv() { rm -rf "$work/qv-out"; measure "$qv" release download bench big.bin -R demo/hello-world -o "$work/qv-out"; }
up_curl() {
  local key
  key=$("${curl_get[@]}" -H "@$auth" "$api/upload_url?file_name=curl-up.bin" | sed -n 's/.*"X-Upload-Token":"\([^"]*\)".*/\1/p')
  measure "${curl_get[@]}" -T "$work/curl.bin" -H "X-Upload-Token: $key" -H "Content-Type: application/octet-stream" \
    "https://api.quarvel.com/_uploads/$key"
}
up_qv() { measure "$qv" release upload bench "$work/qv-out/big.bin" -R demo/hello-world; }

dc=$(best down_curl); dq=$(best down_qv)
cmp -s "$work/curl.bin" "$work/qv-out/big.bin" || { echo "qv and curl downloaded different bytes" >&2; exit 1; }
uc=$(best up_curl); uq=$(best up_qv)

printf '| Transfer of %d bytes | Wall [s] | Peak RSS [KiB] |\n|:---|---:|---:|\n' "$size"
printf '| curl GET | %s | %s |\n| qv release download | %s | %s |\n' ${dc} ${dq}
printf '| curl PUT | %s | %s |\n| qv release upload | %s | %s |\n' ${uc} ${uq}
awk -v dc="${dc% *}" -v dq="${dq% *}" -v uc="${uc% *}" -v uq="${uq% *}" -v dm="${dq#* }" -v um="${uq#* }" 'BEGIN {
  printf "download throughput: %.2f x curl (goal >= 0.9); upload time: %.2f x curl (goal <= 1.1)\n", dc / dq, uq / uc
  printf "peak memory: download %.1f MiB, upload %.1f MiB (goal < 16)\n", dm / 1024, um / 1024
}'
