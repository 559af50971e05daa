#!/usr/bin/env bash
# A short, readable session of real commands against the local test service,
# with a fresh configuration directory; each command is echoed before its
# output. Usage: scripts/demo.sh path/to/qv path/to/qv-test-service
set -euo pipefail
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/service-env.sh" "$@"

bold=$'\033[1m' plain=$'\033[0m'
[[ -t 1 && -z ${NO_COLOR:-} ]] || bold='' plain=''
show() { printf '\n%s$ %s%s\n' "$bold" "$1" "$plain"; }
# Shell-quotes an argument for display only where it needs it.
quote() {
  if [[ $1 =~ ^[A-Za-z0-9_./:=@,+#-]+$ ]]; then printf '%s' "$1"; else printf "'%s'" "${1//\'/\'\\\'\'}"; fi
}
run() {
  local line=qv arg
  for arg in "$@"; do line+=" $(quote "$arg")"; done
  show "$line"
  "$qv" "$@"
}
echo "A local Quarvel service is running at $HTTPS_PROXY (proxy) with its own CA."
echo "Configuration directory: $QV_CONFIG_DIR"

run version
show 'echo "$QV_DEMO_TOKEN" | qv auth login --with-token'
echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token
run auth status
run api user
R=(-R demo/hello-world)
run label list "${R[@]}"
run milestone list "${R[@]}"
show 'qv issue create -R demo/hello-world -t "Crash when the token file is read-only" -b "..." -l bug -a demo -m 1'
created=$("$qv" issue create "${R[@]}" -t "Crash when the token file is read-only" \
  -b "Steps: chmod 400 auth.json, then log in." -l bug -a demo -m 1)
echo "$created"
n=$(sed -n 's/.*Created issue #\([0-9]*\).*/\1/p' <<<"$created")
run issue list "${R[@]}" --format table
run issue comment "$n" "${R[@]}" -b "Reproduced on 0.1.0."
run issue view "$n" "${R[@]}" --comments
run issue edit "$n" "${R[@]}" -t "Login fails when the token file is read-only"
run issue label "$n" "${R[@]}" --add docs
run issue close "$n" "${R[@]}" --yes -c "Fixed: the file is replaced, not rewritten."
run issue list "${R[@]}" --state all --template '{{range .}}#{{.Number}} {{.State}}{{"\t"}}{{.Title}}{{"\n"}}{{end}}'
run issue list "${R[@]}" --state all --jq '.[] | select(.state == "closed") | "#\(.number) \(.title)"'
run api --paginate repos/demo/hello-world/issues -f state=all --jq 'map(.title) | length'
run pr create "${R[@]}" -t "Treat an empty config file as no settings" -b "Fixes #$n." -H empty-config
run pr list "${R[@]}" --format table
run pr view 1 "${R[@]}"
run pr diff 1 "${R[@]}"
run pr review 1 "${R[@]}" --approve --comment "Looks right."
run pr merge 1 "${R[@]}" --yes --delete-branch
run commit view main "${R[@]}" --show-diff
# A release with two assets: uploaded from disk, then fetched back with the
# service's source archive (--all).
cd "$work"
mkdir dist
show 'tar -czf dist/hello-1.0.0-linux.tar.gz README.md && sha256sum dist/* > dist/SHA256SUMS'
printf 'hello, world\n' >README.md
tar -czf dist/hello-1.0.0-linux.tar.gz README.md
sha256sum dist/* >dist/SHA256SUMS
run release create v1.0.0 "${R[@]}" -t "Hello 1.0" -n "Treats an empty config file as no settings."
run release upload v1.0.0 dist/hello-1.0.0-linux.tar.gz dist/SHA256SUMS "${R[@]}"
run release list "${R[@]}"
run release view v1.0.0 "${R[@]}"
run release download v1.0.0 "${R[@]}" -o downloads --all
show 'ls downloads && sha256sum -c dist/SHA256SUMS'
ls downloads
cp downloads/hello-1.0.0-linux.tar.gz dist/ && sha256sum -c dist/SHA256SUMS

# Repositories: the service keeps new ones as bare git repositories, and git
# reaches them through a rewrite of the service's addresses.
export GIT_CONFIG_COUNT=3 GIT_CONFIG_NOSYSTEM=1
export GIT_CONFIG_KEY_0="url.$QV_TEST_SERVICE_GIT_ROOT/.insteadOf" GIT_CONFIG_VALUE_0=https://quarvel.com/
export GIT_CONFIG_KEY_1=user.name GIT_CONFIG_VALUE_1="Demo User"
export GIT_CONFIG_KEY_2=user.email GIT_CONFIG_VALUE_2=demo@quarvel.test
run repo create toolbox -d "Small tools"
run repo list --format table
cd "$work"
run repo clone demo/toolbox
run repo log -R demo/toolbox
run repo delete demo/toolbox --yes
run auth status --json
