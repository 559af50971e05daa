/*
 * Builds the `pr merge` command, which merges one pull request and can delete its head branch
 * afterwards. mergeRun reads the pull request first, because its title goes into the prompt and
 * its head data names the branch to delete. Confirmation, the choice of branch, the merge and the
 * deletion follow in that order, and each step returns early on failure. The deletion comes last,
 * so a merge that fails leaves the branch in place.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "api/repos.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/repo_target.h"
#include "cmdutil/confirm.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

struct MergeOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string mergeMethod;
  bool deleteBranch = false;
  bool yes = false;
  cmdutil::JsonOutput json;
};

// Holds copies of the repository and branch name. The repository may differ from the one being
// merged into, so both travel together to the delete call.
struct BranchTarget {
  Repo repo;
  std::string branch;
};

// The head branch lives in the head repository (a fork's branch in the fork),
// so it is worked out from the pull request before anything is merged.
Result<BranchTarget> deleteBranchTarget(const api::PullRequest& pr) {
  // Each missing piece gets its own message, and any of them stops mergeRun before the merge
  // request. For a head repository named "contrib/app" and ref "feature/login", the result is that
  // repository with branch "feature/login".
  if (!pr.head) return Error::make("failed to delete branch: PR head metadata is missing");
  const std::string& ref = pr.head->ref;
  if (strings::isBlank(ref)) return Error::make("failed to delete branch: PR head branch is empty");
  if (!pr.head->repo || strings::isBlank(pr.head->repo->fullName))
    return Error::make(fmt::format("failed to delete branch {}: PR head repository is missing", ref));
  auto repo = cmdutil::parseRepo(pr.head->repo->fullName);
  if (!repo) return Error::wrap(fmt::format("failed to delete branch {}: invalid PR head repository", ref), repo.error());
  return BranchTarget{*repo, ref};
}

Status mergeRun(MergeOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto pr = api::getPullRequest(*t->client, t->repo, o.number);
  if (!pr) return prNotFound(pr.error(), o.number, t->repo);

  std::string prompt = fmt::format("! This will merge PR #{} {}\nType the PR number to confirm: ", pr->number,
                                   cs.bold(pr->title));
  // The expected answer is the number as text, so PR 123 is confirmed with "123".
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, std::to_string(pr->number), prompt); !st) return st;

  // Stays empty unless --delete-branch was given. From here on it decides both whether a branch is
  // deleted and whether the output mentions one.
  std::optional<BranchTarget> target;
  if (o.deleteBranch) {
    auto bt = deleteBranchTarget(*pr);
    if (!bt) return bt.error();
    target = std::move(*bt);
  }

  api::MergePrOptions req;
  req.mergeMethod = o.mergeMethod;
  auto merged = api::mergePullRequest(*t->client, t->repo, o.number, req);
  if (!merged) return Error::wrap("failed to merge PR", merged.error());

  if (target) {
    // The merge has already gone through at this point. A failed delete returns an error naming
    // the branch, and neither the JSON nor the success line is written.
    if (Status st = api::deleteBranch(*t->client, target->repo, target->branch); !st)
      return Error::wrap(fmt::format("failed to delete branch {}", target->branch), st.error());
  }

  if (o.json) {
    Json j = Json::object();
    j["number"] = o.number;
    j["merged"] = true;
    j["pull_request"] = merged->toJson();
    // The key is left out, not set to null, when no deletion was asked for. When it is present the
    // delete call has succeeded, since a failure returned earlier.
    if (target) j["deleted_branch"] = target->branch;
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  std::string text = fmt::format("{} Merged PR #{}\n", cs.successIcon(), o.number);
  if (target) text += fmt::format("  Deleted branch {}\n", target->branch);
  o.io->out().write(text);
  return {};
}

}  // namespace

// The flags write straight into the record behind `o`, which mergeRun receives. exactArgs(1) goes
// with bindPrNumber, which binds the one positional argument.
std::unique_ptr<cli::Command> newCmdMerge(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "merge <number>", "Merge a pull request", mergeRun);
  cmd->longText =
      "Merge a pull request in a Quarvel repository.\n\n"
      "\tNon-interactive mode: Requires --yes to skip confirmation.";
  cmd->example =
      "  # Merge pull request 123\n"
      "  $ qv pr merge 123 -R owner/repo\n\n"
      "  # Squash the commits\n"
      "  $ qv pr merge 123 -R owner/repo --method squash\n\n"
      "  # Delete the head branch afterwards\n"
      "  $ qv pr merge 123 -R owner/repo --delete-branch\n\n"
      "  # Without the confirmation prompt (scripts)\n"
      "  $ qv pr merge 123 -R owner/repo --yes\n\n"
      "  # Output as JSON\n"
      "  $ qv pr merge 123 -R owner/repo --yes --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->mergeMethod, "method", 'm', "merge", "Merge method (merge/squash/rebase)");
  cmdutil::setFlagEnum(*cmd, "method", {"merge", "squash", "rebase"});
  fl.addBool(&o->deleteBranch, "delete-branch", 'd', false, "Delete branch after merge");
  fl.addBool(&o->yes, "yes", 0, false, "Skip confirmation prompt");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
