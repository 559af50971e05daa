
/*
 * Copies a directory of the current git repository into a directory of another one and proposes
 * the change as a pull request. syncRun gathers the local facts, looks the target up, fills a
 * SyncResult and a SyncFlow, and starts cmdutil::runSyncFlow. The flow calls back into
 * commitDirCopy with a clone; that replaces the directory, notes in the shared SyncResult whether
 * anything changed, and commits. Afterwards syncRun adds the pull request's number and address,
 * and report prints the record.
 */
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>


#include "api/client.h"
#include "api/repos.h"
#include "cmd/repo/repo.h"
#include "cmd/repo/sync.h"

#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/repo_target.h"
#include "cmdutil/sync_flow.h"
#include "core/strings.h"
#include "git/git.h"
#include "term/color.h"

namespace qv::cmd::repo {
namespace {

struct SyncOptions : cmdutil::CommandOptions {
  std::string targetRepo;
  std::string sourceDir;
  std::string targetDir;
  std::string title;
  std::string body;
  std::string base;
  std::string branchName;
  std::string commitMsg;
  bool draft = false;
  bool yes = false;
  cmdutil::JsonOutput json;
};

// Carries the outcome from syncRun through commitDirCopy to report. commitDirCopy reads targetDir
// and commitMessage from it, so both must be set before the flow starts.
struct SyncResult {
  std::string sourceRepo, sourceDir, targetRepo, targetDir, baseBranch, syncBranch;
  bool changed = false;
  std::string commitMessage;
  int64_t prNumber = 0;
  std::string prUrl;

  Json toJson() const {
    Json j = Json::object();
    j["source_repo"] = sourceRepo;
    j["source_dir"] = sourceDir;
    j["target_repo"] = targetRepo;
    j["target_dir"] = targetDir;
    j["base_branch"] = baseBranch;
    j["sync_branch"] = syncBranch;
    j["changed"] = changed;
    // These three keys are left out when empty or zero, so readers of the JSON must allow for
    // their absence. The commit message is set before the flow runs, so it appears even when
    // changed is false.
    if (!commitMessage.empty()) j["commit_message"] = commitMessage;
    if (prNumber != 0) j["pr_number"] = prNumber;
    if (!prUrl.empty()) j["pr_url"] = prUrl;
    return j;
  }
};

// Blankness is judged on the trimmed text, but the value is returned untrimmed: "  " gives the
// fallback, while " x " comes back with its spaces.
std::string blankOr(const std::string& value, const std::string& fallback) {
  return strings::trimSpace(value).empty() ? fallback : value;
}

void writeText(const SyncOptions& o, const SyncResult& r) {
  ColorScheme cs = o.io->colorScheme();
  if (!r.changed) {
    o.io->out().write(fmt::format("{} No changes to sync for {} -> {}/{}\n", cs.gray("-"), r.sourceDir, r.targetRepo,
                                  r.targetDir));
    return;
  }
  std::string s = fmt::format("{} Synced {} to {}/{}\n  Branch: {}\n", cs.successIcon(), r.sourceDir, r.targetRepo,
                              r.targetDir, r.syncBranch);
  // A number of 0 means there is no pull request to name, and the line is dropped.
  if (r.prNumber > 0) s += fmt::format("  PR #{}: {}\n", r.prNumber, r.prUrl);
  o.io->out().write(s);
}

Status report(const SyncOptions& o, const SyncResult& r) {
  if (o.json) return cmdutil::printJSON(*o.io, o.json, r.toJson());
  writeText(o, r);
  return {};
}

// The source directory copied over the target directory of the clone `dir`
// and committed; false when that changes nothing.
Result<bool> commitDirCopy(const SyncOptions& o, git::Git& g, const std::string& dir, const std::string& top,
                           const std::string& source, SyncResult& r) {
  // The link check must come before the copy: a symbolic link on the way to the target directory
  // could lead the replacement to a place outside the clone.
  if (Status st = checkNoLinkBelow(dir, r.targetDir); !st) return Error::wrap("failed to sync directory contents", st.error());
  if (Status st = replaceDirContents(top, source, dir + "/" + r.targetDir); !st)
    return Error::wrap("failed to sync directory contents", st.error());

  // Only what git writes to standard output counts: warnings on standard
  // error are no change.
  std::vector<std::string> statusArgs{"status", "--porcelain"};
  git::RunResult status = o.factory->gitRunner()->run(git::Invocation{statusArgs, dir, {}, git::OutputMode::Stdout});
  if (status.error)
    return Error::wrap("failed to inspect target repository changes",
                       Error::withCause(fmt::format("git {}: {}: {}", fmt::join(statusArgs, " "),
                                                    status.error->message(), status.output),
                                        *status.error));
  // Porcelain status prints a line for each changed or untracked path and nothing for a clean
  // tree, so any text means a change. Files that git ignores are not listed, so a copy differing
  // in those alone counts as unchanged. Returning here also avoids git commit, which fails when
  // there is nothing to commit.
  r.changed = !strings::trimSpace(status.output).empty();
  if (!r.changed) return false;

  // --all stages deletions too, which matters because files missing from the source vanish from
  // the target. The "--" keeps a directory name that starts with a dash from being read as an
  // option.
  if (auto add = g.runInDirWithEnv(dir, {}, {"add", "--all", "--", r.targetDir}); !add)
    return Error::wrap("failed to stage synced changes", add.error());
  if (auto commit = g.runInDirWithEnv(dir, {}, {"commit", "-m", r.commitMessage}); !commit)
    return Error::wrap("failed to create sync commit", commit.error());
  return true;
}

Status syncRun(SyncOptions& o) {
  git::Git g(o.factory->gitRunner());
  // The checks that need just the local repository and the flags come first, so a wrong directory
  // is reported before a client is made or the service is asked.
  auto top = g.rootDir();
  if (!top) return Error::wrap("repo sync must be run inside a git repository", top.error());
  auto sourceRepo = o.factory->baseRepo();
  if (!sourceRepo) return Error::wrap("failed to resolve current repository", sourceRepo.error());
  auto branch = o.factory->branch();
  if (!branch) return Error::wrap("failed to resolve current branch", branch.error());
  auto source = resolveSourceDir(*top, o.sourceDir);
  if (!source) return source.error();
  auto targetDir = validateTargetDir(o.targetDir);
  if (!targetDir) return targetDir.error();
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  auto host = cmdutil::activeHost();
  if (!host) return host.error();
  auto target = cmdutil::parseRepo(o.targetRepo);
  if (!target) return target.error();
  // Fetched for the default branch used below; it also makes an unreachable target fail before any
  // cloning.
  auto targetInfo = api::getRepo(**client, *target);
  if (!targetInfo) return Error::wrap("failed to get target repository", targetInfo.error());

  SyncResult r;
  r.sourceRepo = *sourceRepo;
  r.sourceDir = source->relative;
  r.targetRepo = o.targetRepo;
  r.targetDir = *targetDir;
  // The base is chosen in three steps: --base, then the target's default branch, then "main". With
  // no --base and a default of "develop", the result is "develop".
  r.baseBranch = blankOr(o.base, blankOr(targetInfo->defaultBranch, "main"));
  r.syncBranch = blankOr(o.branchName, buildSyncBranch(*sourceRepo, *branch, source->relative));
  // For source "docs", target "owner/site" and directory "content/docs" the default title is
  // "sync: docs -> site/content/docs".
  std::string title = blankOr(o.title, fmt::format("sync: {} -> {}/{}", r.sourceDir, target->name, r.targetDir));
  // The commit message falls back to the final title, so --title changes the commit as well unless
  // --commit-message is given.
  r.commitMessage = blankOr(o.commitMsg, title);
  std::string body = blankOr(o.body, fmt::format("Sync `{}/{}` from `{}` branch `{}` into `{}/{}`.", r.sourceRepo,
                                                 r.sourceDir, r.sourceRepo, *branch, r.targetRepo, r.targetDir));

  cmdutil::SyncFlow flow;
  flow.host = *host;
  flow.target = *target;
  flow.targetText = o.targetRepo;
  flow.base = r.baseBranch;
  flow.branch = r.syncBranch;
  flow.title = title;
  flow.body = body;
  flow.draft = o.draft;
  flow.yes = o.yes;
  flow.tempPrefix = "qv-repo-sync-";
  flow.branchFailure = "failed to prepare sync branch";
  flow.createFailure = "failed to create sync pull request";

  // The callback captures locals by reference, r among them, so it must run before syncRun
  // returns. What it writes to r.changed is what report later uses to choose its text.
  auto done = cmdutil::runSyncFlow(*o.factory, **client, flow, [&](git::Git& clone, const std::string& dir) {
    return commitDirCopy(o, clone, dir, *top, source->absolute, r);
  });
  if (!done) return done.error();
  // Copied after the flow has succeeded; on an error the function has already returned and no
  // report is printed.
  r.prNumber = done->prNumber;
  r.prUrl = done->prUrl;
  return report(o, r);
}

}  // namespace

std::unique_ptr<cli::Command> newCmdSync(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "sync", "Sync a local directory into another repository and create a PR",
                                      syncRun);
  cmd->longText =
      "Sync a directory of the current repository into a directory of another repository.\n\n"
      "The target repository is cloned into a temporary directory. The target directory there is\n"
      "replaced by a copy of the source directory. When that changes anything, the change is committed\n"
      "and pushed to a sync branch, and a pull request is opened from it.\n\n"
      "Git transfer uses SSH: an SSH key with access to the Quarvel host must be configured.\n"
      "Without a terminal to confirm on, --yes is required.";
  cmd->example =
      "  # Sync the docs directory into another repository's docs\n"
      "  $ qv repo sync --target-repo owner/site --source-dir docs --target-dir content/docs\n\n"
      "  # Into another base branch, with a title\n"
      "  $ qv repo sync --target-repo owner/site --source-dir docs --target-dir content/docs \\\n"
      "      --base release --title \"Update docs\"\n\n"
      "  # Report as JSON\n"
      "  $ qv repo sync --target-repo owner/site --source-dir docs --target-dir content/docs --yes --json";
  auto& fl = cmd->flags();
  fl.addString(&o->targetRepo, "target-repo", 0, "", "Target repository (owner/repo)");
  fl.addString(&o->sourceDir, "source-dir", 0, "", "Source directory in the current repository");
  fl.addString(&o->targetDir, "target-dir", 0, "", "Target directory inside the target repository");
  fl.addString(&o->title, "title", 0, "", "Pull request title");
  fl.addString(&o->body, "body", 0, "", "Pull request body");
  fl.addString(&o->base, "base", 0, "", "Base branch in the target repository (default: target default branch)");
  fl.addString(&o->branchName, "branch", 0, "", "Sync branch name in the target repository");
  fl.addString(&o->commitMsg, "commit-message", 0, "", "Commit message for the sync commit");
  fl.addBool(&o->draft, "draft", 0, false, "Create the target pull request as draft");
  fl.addBool(&o->yes, "yes", 0, false, "Skip confirmation prompt before pushing and creating the target PR");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  // These three have no fallback in syncRun, unlike the title, body, base, branch and commit
  // message, which go through blankOr.
  cmd->markFlagRequired("target-repo");
  cmd->markFlagRequired("source-dir");
  cmd->markFlagRequired("target-dir");
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
