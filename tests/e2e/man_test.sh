#!/usr/bin/env bash
# Writes the manual pages with the built program and checks them: one page for
# every command the schema lists, each clean under groff's and mandoc's
# checks and readable with man, every flag of --help on the page, and every
# environment variable the sources read on qv(1).
# Usage: man_test.sh path/to/qv path/to/source-tree
set -u
qv=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

env -u QUARVEL_CLI_COMMAND_NAME "$qv" help --man "$work/man" || { echo "FAIL help --man"; exit 1; }

# Every command of the schema (hidden ones too) has its page.
paths=$("$qv" schema | sed -n 's/^ *"path": "\(.*\)",$/\1/p')
count=0
while IFS= read -r path; do
  count=$((count + 1))
  page="$work/man/${path// /-}.1"
  [[ -f "$page" ]] || fail "no page for '$path'"
done <<< "$paths"
[[ $count -gt 50 ]] || fail "the schema listed only $count commands"

for page in "$work"/man/*.1; do
  out=$(groff -man -ww -z "$page" 2>&1); [[ -z "$out" ]] || fail "groff: $out"
  if command -v mandoc >/dev/null; then
    out=$(mandoc -Tlint -W all "$page" 2>&1); [[ -z "$out" ]] || fail "mandoc: $out"
  fi
  out=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" 2>&1 >/dev/null); [[ -z "$out" ]] || fail "man -l $page: $out"
  [[ -n $(MANWIDTH=80 man -l "$page" 2>/dev/null) ]] || fail "man -l $page printed nothing"
done
command -v mandoc >/dev/null || echo "note: mandoc not installed, its check skipped"

# qv-pr-create(1) names every flag that `qv pr create --help` lists.
rendered=$(MANWIDTH=200 man -l "$work/man/qv-pr-create.1" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
flags=$("$qv" pr create --help | grep -oE '^\s+(-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+')
[[ -n "$flags" ]] || fail "no flags in pr create --help"
for f in $flags; do
  grep -qF -- "$f" <<< "$rendered" || fail "qv-pr-create.1 lacks $f"
done

# qv(1) ENVIRONMENT names every variable the program reads.
env_section=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$work/man/qv.1" | sed 's/\\fB//g; s/\\fR//g')
# Names read with getenv or the helpers around it, the program's own QV_ and
# QUARVEL_ names, and the variables of the configuration's resolution table.
vars=$( {
  grep -rhoE '(getenv|envOrEmpty|env)\("[A-Z][A-Z0-9_]*"\)' "$src/src"
  grep -rhoE '"(QV|QUARVEL)_[A-Z0-9_]+"' "$src/src"
  grep -hoE '"[A-Z][A-Z0-9_]+"' "$src"/src/config/*.cpp
} | grep -oE '"[A-Z0-9_]+"' | tr -d '"' | grep -vx 'QV_' | sort -u)
[[ -n "$vars" ]] || fail "found no variables in the sources"
for v in $vars; do
  grep -qE "(^|[ ,])$v([ ,]|$)" <<< "$env_section" || fail "qv.1 ENVIRONMENT lacks $v"
done

echo "checked $count commands, $(ls "$work"/man/*.1 | wc -l) pages"
[[ $failures -eq 0 ]]
