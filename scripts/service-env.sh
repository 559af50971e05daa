# Sourced by scripts that need the local test service: starts it as a
# coprocess and takes in the export lines it prints. The service stops when
# this shell's end of its standard input closes, so it never outlives the
# script, even one that is killed. Needs $svc (the program) and $work (a
# directory of the caller's that is removed afterwards).
# shellcheck shell=bash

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
