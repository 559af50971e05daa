#!/usr/bin/env bash
# A short, readable session of real commands against the local test service,
# with a fresh configuration directory; each command is echoed before its
# output. Usage: scripts/demo.sh path/to/qv path/to/qv-test-service
set -euo pipefail
abspath() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
qv=$(abspath "$1")
svc=$(abspath "$2")
work=$(mktemp -d)
trap 'stop_service; rm -rf "$work"' EXIT

# Nothing from the caller's own setup may leak into the session.
unset QV_TOKEN QUARVEL_TOKEN QV_HOST QV_DEBUG QV_API_DEBUG https_proxy NO_PROXY no_proxy
export QV_CONFIG_DIR=$work/config
mkdir -m 700 "$QV_CONFIG_DIR"
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/service-env.sh"

bold=$'\033[1m' plain=$'\033[0m'
[[ -t 1 && -z ${NO_COLOR:-} ]] || bold='' plain=''
show() { printf '\n%s$ %s%s\n' "$bold" "$1" "$plain"; }
run() {
  show "qv $*"
  "$qv" "$@"
}
# True when this build has the command (later work adds more of them); an
# unknown command falls back to the root's help, whose usage line differs.
has() { "$qv" "$@" --help 2>/dev/null | grep -q "qv $*"; }

echo "A local Quarvel service is running at $HTTPS_PROXY (proxy) with its own CA."
echo "Configuration directory: $QV_CONFIG_DIR"

run version
show 'echo "$QV_DEMO_TOKEN" | qv auth login --with-token'
echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token
run auth status
run api user
run api 'repos/demo/hello-world/issues?state=all&per_page=2'
if has issue list; then run issue list -R demo/hello-world; fi
if has issue view; then run issue view 1 -R demo/hello-world; fi
if has label list; then run label list -R demo/hello-world; fi
if has milestone list; then run milestone list -R demo/hello-world; fi
run auth status --json
