#include "cmdutil/sync_flow.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "api/pulls.h"
#include "cmdutil/factory.h"
#include "cmdutil/confirm.h"
#include "cmdutil/links.h"
#include "cmdutil/errors.h"
#include "core/scoped_temp_dir.h"
#include "core/strings.h"
#include "git/git.h"
#include "git/refs.h"
#include "git/repo.h"

namespace qv::cmdutil {
namespace {

Error syncForeignCommitsError(const SyncFlow& flow) {
  return Error::make(fmt::format(
      "branch {} already exists on {} with commits this sync did not make; delete it or choose another branch",
      flow.branch, flow.target.fullName()));
}

// Standard output only: a warning on standard error must not read as a SHA.
Result<std::string> syncGitStdout(git::Git& g, const std::string& dir, const std::vector<std::string>& args) {
  auto out = g.output(args, dir);
  if (!out)
    return Error::withCause(fmt::format("git {}: {}", fmt::join(args, " "), out.error().message()), out.error());
  return out;
}

// Whether origin/<branch>, as cloned, holds a commit HEAD does not: pushing
// HEAD there would then drop it.
Result<bool> syncBranchHoldsOthersWork(git::Git& g, const std::string& dir, const std::string& branch) {
  auto tip = syncGitStdout(g, dir,
                           {"for-each-ref", "--format=%(objectname)", "--end-of-options", "refs/remotes/origin/" + branch});
  if (!tip) return Error::wrap("failed to inspect the target's sync branch", tip.error());
  std::string sha(strings::trimSpace(*tip));
  if (sha.empty()) return false;
  if (Status st = git::requireCommitSha("sync branch tip", sha); !st) return st.error();
  auto missing = syncGitStdout(g, dir, {"rev-list", "--max-count=1", "--end-of-options", "HEAD.." + sha});
  if (!missing) return Error::wrap("failed to inspect the target's sync branch", missing.error());
  return !strings::trimSpace(*missing).empty();
}

}  // namespace

// Without force git marks a ref "[rejected]" only when the push would drop
// what the remote holds; the reason after it may be translated, the mark is
// not. A refusal by the service itself reads "[remote rejected]".
bool isNonFastForwardRefusal(std::string_view gitOutput) {
  for (std::string_view line : strings::split(gitOutput, '\n'))
    if (line.find(" ! [rejected] ") != std::string_view::npos) return true;
  return false;
}

Status checkSyncBranches(const SyncFlow& flow) {
  // A refspec beginning with "+" would force the push.
  if (!git::isValidBranchName(flow.branch) || flow.branch.starts_with('+'))
    return Error::cli(ExitCode::Usage, fmt::format("refusing sync branch name \"{}\": not a valid git branch name", flow.branch));
  return git::requireBranchName("base branch name", flow.base);
}

Result<SyncOutcome> runSyncFlow(Factory& f, api::Client& client, const SyncFlow& flow, const SyncWork& work) {
  if (Status st = checkSyncBranches(flow); !st) return st.error();
  auto tmp = ScopedTempDir::make(flow.tempPrefix);
  if (!tmp) return tmp.error();
  const std::string& dir = tmp->path();
  git::Git g(f.gitRunner());

  // git checkout takes no --end-of-options, so its start point is closed by "--".
  std::string address = git::gitURL(Repo{flow.target.owner, flow.target.name, flow.host}, "ssh");
  if (auto r = g.runWithEnv({}, {"clone", "--end-of-options", address, dir}); !r)
    return sshTransferError("failed to clone target repository", r.error(), flow.host);
  if (auto r = g.runInDirWithEnv(dir, {}, {"checkout", "-B", flow.branch, "origin/" + flow.base, "--"}); !r)
    return Error::wrap(flow.branchFailure, r.error());

  auto toPush = work(g, dir);
  if (!toPush) return toPush.error();
  if (!*toPush) return SyncOutcome{};

  // Found here the user is not asked for a push that cannot be made; a
  // branch that moved since the clone is caught by git's refusal below.
  auto others = syncBranchHoldsOthersWork(g, dir, flow.branch);
  if (!others) return others.error();
  if (*others) return syncForeignCommitsError(flow);

  std::string prompt = fmt::format(
      "! This will push branch {} and create a PR in {}\nType the target repository to confirm: ", flow.branch,
      flow.targetText);
  if (Status st = confirmOrAbort(f.io, flow.yes, flow.targetText, prompt); !st) return st.error();

  // Never forced: an existing branch only moves forward.
  if (auto r = g.runInDirWithEnv(dir, {}, {"push", "-u", "--end-of-options", "origin", flow.branch}); !r) {
    if (isNonFastForwardRefusal(r.error().message())) return syncForeignCommitsError(flow);
    return sshTransferError("failed to push sync branch", r.error(), flow.host);
  }

  api::CreatePrOptions req;
  req.title = flow.title;
  req.body = flow.body;
  req.head = flow.branch;
  req.base = flow.base;
  req.draft = flow.draft;
  auto created = api::createPullRequest(client, flow.target, req);
  if (!created) return Error::wrap(flow.createFailure, created.error());

  SyncOutcome out;
  out.pushed = true;
  out.prNumber = created->number;
  out.prUrl = resolvePRURL(created->htmlUrl, flow.host, flow.target.owner, flow.target.name, created->number);
  return out;
}

}  // namespace qv::cmdutil
