#!/usr/bin/env bash
# `qv schema` prints the catalogue written when the program was built; it must
# be what the writer gives now, whatever the environment and configuration
# say, and the other name ("quarvel") must still get its own.
# Usage: catalogue_test.sh path/to/qv path/to/qv-catalogue
set -u
qv=$1
writer=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

same() {
  local what=$1
  shift
  env -u QUARVEL_CLI_COMMAND_NAME "$@" "$qv" schema >"$work/built" 2>&1
  local rc=$?
  env -u QUARVEL_CLI_COMMAND_NAME "$@" "$writer" schema >"$work/live" 2>&1
  if [[ $rc != 0 ]] || ! cmp -s "$work/built" "$work/live"; then
    echo "FAIL $what: qv schema differs from the writer's (exit $rc)"
    diff "$work/built" "$work/live" | head -5
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/empty" "$work/set"
QV_CONFIG_DIR=$work/set "$qv" config set editor nano >/dev/null
same "plain" QV_CONFIG_DIR="$work/empty"
same "environment" QV_CONFIG_DIR="$work/set" EDITOR=vi QV_HOST=example.com BROWSER=true COLUMNS=40 QV_TOKEN=x
same "other name" QV_CONFIG_DIR="$work/empty" QUARVEL_CLI_COMMAND_NAME=quarvel
[[ $failures == 0 ]] && echo "catalogue: qv schema matches its writer"
exit $((failures > 0))
