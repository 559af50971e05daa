#!/usr/bin/env bash
# Loads the generated completion scripts into real shells and checks what they
# complete. Usage: completion_test.sh path/to/qv
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$bin" "$work/qv"
export PATH="$work:$PATH"
failures=0

check() {  # name, got, want
  if [[ "$2" == "$3" ]]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "  want: $3"
    echo "  got:  $2"
    failures=$((failures + 1))
  fi
}

bash_complete() {  # the command line typed so far
  bash --norc --noprofile -c '
    source <(qv completion bash)
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -r -a COMP_WORDS <<< "$COMP_LINE"
    [[ "$COMP_LINE" =~ [[:space:]]$ ]] && COMP_WORDS+=("")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    __qv_complete
    printf "%s\n" "${COMPREPLY[@]}"
  ' _ "$1" | paste -sd' ' -
}

check "bash: qv he<TAB>" "$(bash_complete 'qv he')" "help"
check "bash: qv help --topic <TAB>" "$(bash_complete 'qv help --topic ')" \
  "auth issues pull-requests releases milestones repo commits labels formatting"
check "bash: qv help --topic pu<TAB>" "$(bash_complete 'qv help --topic pu')" "pull-requests"
check "bash: qv help --to<TAB>" "$(bash_complete 'qv help --to')" "--topic --topics"
check "bash: qv completion <TAB>" "$(bash_complete 'qv completion ')" "bash fish powershell zsh"
check "bash: qv con<TAB>" "$(bash_complete 'qv con')" "config"
check "bash: qv config <TAB>" "$(bash_complete 'qv config ')" "get list set"

if command -v zsh >/dev/null; then
  # zsh's completion system needs a terminal; check that the script loads and
  # that its answer source returns the same candidates.
  # zsh's menu needs a terminal, so stand in for _describe and print what the
  # completion function hands it.
  zsh_complete() {
    zsh -f -c '
      compdef() { :; }
      _describe() { local n=${@[-1]}; print -rl -- ${(P)n} }
      source <(qv completion zsh)
      words=(${=1}); [[ "$1" == *" " ]] && words+=("")
      CURRENT=${#words}
      _qv
    ' _ "$1" | cut -d: -f1 | paste -sd' ' -
  }
  check "zsh: qv he<TAB>" "$(zsh_complete 'qv he')" "help"
  check "zsh: qv help --topic c<TAB>" "$(zsh_complete 'qv help --topic c')" "commits"
else
  echo "skip zsh (not installed)"
fi

if command -v fish >/dev/null; then
  out=$(fish --no-config -c 'qv completion fish | source; complete -C "qv he"' 2>&1 | cut -f1 | paste -sd' ' -)
  check "fish: qv he<TAB>" "$out" "help"
  out=$(fish --no-config -c 'qv completion fish | source; complete -C "qv help --topic re"' 2>&1 | cut -f1 | paste -sd' ' -)
  check "fish: qv help --topic re<TAB>" "$out" "releases repo"
else
  echo "skip fish (not installed)"
fi

out=$(qv completion powershell | head -c 200)
[[ "$out" == *"Register-ArgumentCompleter"* ]] && check "powershell: script registers a completer" yes yes \
  || check "powershell: script registers a completer" no yes

# An extension on PATH completes like a command (last: it changes what qv he<TAB> offers).
printf '#!/bin/sh\n' > "$work/qv-hello" && chmod +x "$work/qv-hello"
check "bash: qv hel<TAB> with qv-hello on PATH" "$(bash_complete 'qv hel')" "help hello"

if [[ $failures -ne 0 ]]; then
  echo "$failures completion check(s) failed"
  exit 1
fi
