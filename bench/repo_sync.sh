#!/usr/bin/env bash
# `qv repo sync` of a directory of 10,000 files (100 directories of 100 files
# of 10 KiB, about 100 MiB) into a repository of the local test service, side
# by side with a script doing the same by hand: a fresh clone, the branch,
# `cp -a`, status, add, commit and a forced push. Goal: qv takes less than 1.5
# times as long.
# Usage: bench/repo_sync.sh path/to/qv path/to/qv-test-service
set -euo pipefail
# shellcheck source=scripts/service-env.sh
source "$(dirname "$0")/../scripts/service-env.sh" "$@"

echo "$QV_DEMO_TOKEN" | "$qv" auth login --with-token >/dev/null
# Only the SSH form is rewritten, so the working copy's own address reads as written.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_COUNT=3
export GIT_CONFIG_KEY_0="url.$QV_TEST_SERVICE_GIT_ROOT/.insteadOf" GIT_CONFIG_VALUE_0=git@quarvel.com:
export GIT_CONFIG_KEY_1=user.name GIT_CONFIG_VALUE_1=Bench GIT_CONFIG_KEY_2=user.email GIT_CONFIG_VALUE_2=bench@quarvel.test
"$qv" repo create site >/dev/null

src=$work/src
mkdir -p "$src"
git -C "$src" init -q -b main
git -C "$src" remote add origin https://quarvel.com/demo/src.git
python3 - "$src/docs" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    os.makedirs(f"{root}/d{d:02}")
    for f in range(100):
        with open(f"{root}/d{d:02}/f{f:02}.txt", "wb") as out:
            out.write(os.urandom(10240))
PY

cat >"$work/by-hand.sh" <<SH
set -e
t=\$(mktemp -d)
git clone -q -- git@quarvel.com:demo/site.git "\$t"
cd "\$t"
git checkout -q -B sync/by-hand origin/main
rm -rf content/docs && mkdir -p content && cp -a "$src/docs" content/docs
git status --porcelain >/dev/null
git add --all -- content/docs
git commit -qm "sync by hand"
git push -q --force-with-lease -u origin sync/by-hand
cd / && rm -rf "\$t"
SH

# The service takes one open pull request per branch: every qv run pushes a
# branch of its own (both sides start a shell).
cat >"$work/qv.sh" <<SH
exec "$qv" repo sync --target-repo demo/site --source-dir docs --target-dir content/docs --branch "sync/qv-\$\$" --yes
SH

cd "$src"
hyperfine -N --warmup 1 --runs "${RUNS:-5}" --export-markdown "$work/sync.md" \
  "bash $work/by-hand.sh" "bash $work/qv.sh" >/dev/null
sed -e "s|$work/||g" -e "s|qv.sh|qv.sh (qv repo sync)|" "$work/sync.md"
