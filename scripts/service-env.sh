# Sourced by scripts that run qv against the local test service, with the
# paths of qv and of qv-test-service as arguments. Sets $qv, $svc and $work (a
# temporary directory removed on exit), gives qv a fresh configuration
# directory, and starts the service as a coprocess, taking in the export lines
# it prints. The service stops when this shell's end of its standard input
# closes, so it never outlives the script, even one that is killed.
# shellcheck shell=bash

abspath() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
qv=$(abspath "$1")
svc=$(abspath "$2")
work=$(mktemp -d)
trap 'stop_service; rm -rf "$work"' EXIT

# Nothing from the caller's own setup may leak into the session.
unset QV_TOKEN QUARVEL_TOKEN QV_HOST QV_DEBUG QV_API_DEBUG https_proxy NO_PROXY no_proxy
export QV_CONFIG_DIR=$work/config
mkdir -m 700 "$QV_CONFIG_DIR"

coproc QV_SERVICE { exec "$svc" --dir "$work" --exit-on-stdin-close 2>&1; }
qv_service_pid=$QV_SERVICE_PID
while IFS= read -r line <&"${QV_SERVICE[0]}"; do
  case $line in
    export\ *) eval "$line" ;;
    \#*) break ;;
    *) echo "qv-test-service: $line" >&2; exit 1 ;;
  esac
done
[[ -n ${QV_DEMO_TOKEN:-} ]] || { echo "qv-test-service did not start" >&2; exit 1; }

stop_service() {
  exec {QV_SERVICE[1]}>&- 2>/dev/null || true
  wait "$qv_service_pid" 2>/dev/null || true
}
