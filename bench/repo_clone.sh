#!/usr/bin/env bash
# `qv repo clone` side by side with the `git clone` it runs, against a bare
# repository of the local test service (git reaches it through a rewrite of
# the service's address). Goal: qv adds less than 50 ms.
# Usage: bench/repo_clone.sh path/to/qv path/to/qv-test-service
set -euo pipefail
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"

echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_COUNT=1
export GIT_CONFIG_KEY_0="url.$QV_TEST_SERVICE_GIT_ROOT/.insteadOf" GIT_CONFIG_VALUE_0=https://quarvel.com/
"$qv" repo create bench >/dev/null
cd "$work"

hyperfine -N --warmup 5 --runs "${RUNS:-50}" --prepare "rm -rf $work/c" --export-markdown "$work/clone.md" \
  "git clone -- https://quarvel.com/demo/bench.git $work/c" "$qv repo clone demo/bench $work/c" >/dev/null
sed -e "s|$qv|qv|g" -e "s|$work/||g" "$work/clone.md"
