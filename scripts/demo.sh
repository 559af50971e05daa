#!/usr/bin/env bash
# A short, readable session with the built binary; each command is echoed
# before its output.
set -euo pipefail
qv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

run() {
  printf '\n\033[1m$ qv %s\033[0m\n' "$*"
  "$qv" "$@"
}

run --help
run version
run help --topics
run help --search version
run schema version
