/*
 * Copies a pull request into another repository by cherry-picking its commits onto a new branch
 * there and opening a pull request from that branch. syncRun parses both references and collects
 * everything from the service into a SyncPlan, and only then hands over to git. syncWithFlow
 * passes the plan to cmdutil::runSyncFlow, which calls back into pickSourceCommits with a clone
 * directory. The number of commits picked and the conflict text, if there was one, come back
 * through a shared Picked record. Success and conflict both end in writeSyncResult, while other
 * failures return as errors at once.
 */
#include "cmd/pr/sync.h"


#include <fmt/format.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "api/pulls.h"
#include "api/repos.h"
#include "cli/flag.h"
#include "cmd/pr/pr.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/repo_target.h"
#include "cmdutil/errors.h"
#include "cmdutil/sync_flow.h"
#include "config/hosts.h"
#include "core/json_text.h"
#include "core/strings.h"
#include "git/git.h"
#include "git/refs.h"
#include "git/repo.h"
#include "term/color.h"
#include "term/iostreams.h"

namespace qv::cmd::pr {
namespace {

struct SyncOptions : cmdutil::CommandOptions {
  std::string sourcePr;
  std::string targetRepo;
  std::string base;
  std::string title;
  std::string body;
  bool draft = false;
  bool yes = false;
  cmdutil::JsonOutput json;
};

// What the command did, written as JSON or as text.
struct SyncResult {
  // Kept as display text such as "acme/app#12", not as a PrRef, because it is only printed.
  std::string sourcePr;
  std::string sourcePrUrl;
  std::string targetRepo;
  std::string targetBranch;
  std::string syncBranch;
  // Stays 0, with `prUrl` empty, when a conflict stopped the sync; the output then leaves both
  // out.
  int64_t prNumber = 0;
  std::string prUrl;
  // On a conflict this is the number of picks that succeeded before it, not the number of commits
  // in the source.
  int64_t commitsSynced = 0;
};

// Everything the git steps need, worked out before git runs.
struct SyncPlan {
  std::string host;  // the host the commands work against
  PrRef source;
  Repo target;
  api::PullRequest sourcePr;
  std::vector<api::Commit> commits;
  // Never blank: syncRun falls back to the target's default branch and then to "main".
  std::string base;
  std::string branch;
  std::string title;
  std::string body;
};

// Digits that do not fit a number are reported with the caller's wording.
Result<int64_t> prNumber(std::string_view digits, std::string_view invalidText) {
  // Both callers have already run allDigits, so what fails here is a number above INT64_MAX, such
  // as 9223372036854775808. `invalidText` lets the error say whether the number came from a web
  // address.
  int64_t n = 0;
  if (cli::parseInteger(digits, INT64_MIN, INT64_MAX, n) != cli::IntParse::Ok)
    return Error::cli(ExitCode::Usage, fmt::format("{}: {}", invalidText, digits));
  return n;
}

// Accepts ASCII digits only, so "", "+5" and "-5" are refused. The number parser therefore never
// sees a sign.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The part of `s` up to the next "/", which must be there and not first.
bool takeSegment(std::string_view& s, std::string_view& seg) {
  // From "acme/app/pulls/12" this yields "acme" and leaves "app/pulls/12" in `s`. On failure
  // neither argument is changed. The last part of a path has no slash after it, so callers must
  // read that from what remains.
  size_t slash = s.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  seg = s.substr(0, slash);
  s.remove_prefix(slash + 1);
  return true;
}

// http(s)://<host>/owner/repo/(merge_requests|pulls)/digits[/segment]
std::optional<Result<PrRef>> parseWebForm(std::string_view s, std::string_view webHost) {
  // The result has three outcomes. nullopt means the text is not in this form and the next one may
  // be tried, a Result with an error means the form matched but the number did not fit, and a
  // Result with a value is the parsed reference.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!s.starts_with(scheme)) continue;
    std::string_view rest = s.substr(scheme.size());
    std::string_view host, owner, repo, kind;
    // The comparison is exact, so another host, a port or different letter case makes the text not
    // match.
    if (!takeSegment(rest, host) || host != webHost) return std::nullopt;
    if (!takeSegment(rest, owner) || !takeSegment(rest, repo) || !takeSegment(rest, kind)) return std::nullopt;
    if (kind != "merge_requests" && kind != "pulls") return std::nullopt;
    // With "12/files" left over, `digits` is "12" and `tail` is "/files". Without a slash, find
    // returns npos and substr takes the whole rest.
    std::string_view digits = rest.substr(0, rest.find('/'));
    std::string_view tail = rest.substr(digits.size());
    // The search starts after the tail's own slash. "12/" and "12/files" pass, while "12/files/3"
    // holds a second slash and is refused. A query such as "12?x=1" fails the digit test.
    if (!allDigits(digits) || (!tail.empty() && tail.find('/', 1) != std::string_view::npos)) return std::nullopt;
    auto n = prNumber(digits, "invalid PR number in URL");
    if (!n) return Result<PrRef>(n.error());
    return Result<PrRef>(PrRef{std::string(owner), std::string(repo), *n});
  }
  return std::nullopt;
}

// owner/repo#digits; the repository may hold "/" but not "#".
std::optional<Result<PrRef>> parseShortForm(std::string_view s) {
  // The owner ends at the first slash and the repository at the first "#" after it. In
  // "acme/app#12" the slash is at 4 and the hash at 8, which gives "acme", "app" and "12". An
  // empty owner, repository or number means the text is not in this form.
  size_t slash = s.find('/');
  if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
  size_t hash = s.find('#', slash + 1);
  if (hash == std::string_view::npos || hash == slash + 1) return std::nullopt;
  std::string_view digits = s.substr(hash + 1);
  if (!allDigits(digits)) return std::nullopt;
  std::string repo(s.substr(slash + 1, hash - slash - 1));
  // Accepts a name copied from a clone address: "app.git" has 7 characters and is cut to the 3 of
  // "app".
  if (repo.size() > 3 && repo.ends_with(".git")) repo.resize(repo.size() - 4);
  auto n = prNumber(digits, "invalid PR number");
  if (!n) return Result<PrRef>(n.error());
  return Result<PrRef>(PrRef{std::string(s.substr(0, slash)), std::move(repo), *n});
}

// Uses the factory's clock when one is set, which allows a fixed time, and the system clock
// otherwise. The day is counted in local time, so the branch name changes at local midnight.
std::string today(const Factory& f) {
  std::time_t now = f.now ? static_cast<std::time_t>(f.now().unixSeconds) : std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_year counts from 1900 and tm_mon from 0. The zero padding keeps the text at eight
  // characters: tm_mon 2 and tm_mday 5 end it with "0305".
  return fmt::format("{:04d}{:02d}{:02d}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// Keeps the source's own description above a Markdown rule and adds a link back to the source.
// With a blank description only the link line remains, with no rule above it.
std::string buildSyncBody(const PrRef& src, const api::PullRequest& pr, const std::string& targetRepo) {
  std::string body;
  if (!strings::isBlank(pr.body)) body = pr.body + "\n\n---\n\n";
  body += fmt::format("Synced from [{}/{}#{}]({}) to {}.", src.owner, src.repo, src.number, pr.htmlUrl, targetRepo);
  return body;
}

// `conflict` is set only when a pick failed. It is returned in both formats after the result is
// written, so the command still fails with the conflict's exit code.
Status writeSyncResult(SyncOptions& o, const SyncResult& r, const std::optional<Error>& conflict) {
  if (o.json) {
    Json j = Json::object();
    j["source_pr"] = r.sourcePr;
    j["source_pr_url"] = r.sourcePrUrl;
    j["target_repo"] = r.targetRepo;
    j["target_branch"] = r.targetBranch;
    j["sync_branch"] = r.syncBranch;
    if (r.prNumber != 0) j["pr_number"] = r.prNumber;
    if (!r.prUrl.empty()) j["pr_url"] = r.prUrl;
    j["commits_synced"] = r.commitsSynced;
    if (conflict) j["conflict_error"] = conflict->message();
    Status st = cmdutil::printJSON(*o.io, o.json, j);
    // The conflict takes precedence over a failure to print, which is dropped in this case.
    if (conflict) return *conflict;
    return st;
  }
  ColorScheme cs = o.io->colorScheme();
  if (conflict) {
    // The error text goes to the error stream and the facts about the stopped sync to standard
    // output.
    o.io->errOut().write(fmt::format("{} {}\n", cs.failureIcon(), conflict->message()));
    // A conflict stops the sync before its push.
    o.io->out().write(fmt::format("Nothing pushed to {} (branch: {})\nCommits picked before conflict: {}\n",
                                  r.targetRepo, r.syncBranch, r.commitsSynced));
    return *conflict;
  }
  std::string text = fmt::format("{} Synced PR {} to {}\n  Branch: {}\n  Commits: {}\n", cs.successIcon(), r.sourcePr,
                                 r.targetRepo, r.syncBranch, r.commitsSynced);
  if (r.prNumber > 0) text += fmt::format("  PR #{}: {}\n", r.prNumber, r.prUrl);
  o.io->out().write(text);
  return {};
}

// Cherry-picks in the order the service listed the commits; on the first
// failure the pick is aborted and the conflict text returned.
struct Picked {
  int64_t count = 0;
  // An empty text means that every commit was picked; pickSourceCommits and syncWithFlow both test
  // it that way.
  std::string conflict;
};
Picked syncCommits(git::Git& g, const std::string& dir, const std::vector<api::Commit>& commits) {
  Picked p;
  for (const api::Commit& c : commits) {
    // Each commit gets its own git run, so `count` is exact and an abort undoes just the failing
    // pick. -x adds a line with the original commit id to the message, and --end-of-options keeps
    // the id from being read as an option. Any failed run counts as a conflict, whatever git's
    // reason was.
    if (g.runInDirWithEnv(dir, {}, {"cherry-pick", "-x", "--end-of-options", c.sha})) {
      ++p.count;
      continue;
    }
    (void)g.runInDirWithEnv(dir, {}, {"cherry-pick", "--abort"});
    // Shortens the id to its first 8 characters for reading. The result of the abort is ignored
    // above because the sync stops here either way.
    p.conflict = fmt::format("cherry-pick conflict on commit {}: {}", c.sha.substr(0, 8), c.message);
    break;
  }
  return p;
}

// The source's commits fetched into the clone `dir` and picked onto the sync
// branch; a conflict is kept in `picked` and stops the sync before its push.
Result<bool> pickSourceCommits(git::Git& g, const std::string& dir, const SyncPlan& plan, Picked& picked) {
  // The source reference carries no host of its own, so the one from the plan completes the
  // address. The returned value is true when everything was picked and false on a conflict; a
  // failure to reach or find the commits is an error instead.
  std::string source = git::gitURL(Repo{plan.source.owner, plan.source.repo, plan.host}, "ssh");
  if (auto r = g.runInDirWithEnv(dir, {}, {"remote", "add", "--end-of-options", "source", source}); !r)
    return Error::wrap("failed to add source remote", r.error());
  if (auto r = g.runInDirWithEnv(dir, {}, {"fetch", "--end-of-options", "source"}); !r)
    return cmdutil::sshTransferError("failed to fetch source repository", r.error(), plan.host);
  // A commit the fetch did not bring would otherwise fail its pick like a conflict.
  for (const api::Commit& c : plan.commits)
    if (!g.runInDirWithEnv(dir, {}, {"cat-file", "-e", "--end-of-options", c.sha + "^{commit}"}))
      return Error::make(fmt::format("commit {} not found in the source repository", c.sha));
  // Reached only when every commit has been found, so a missing one is reported before the first
  // pick changes the branch.
  picked = syncCommits(g, dir, plan.commits);
  return picked.conflict.empty();
}

Status syncWithFlow(SyncOptions& o, api::Client& client, const SyncPlan& plan) {
  // Turns the plan and the user's flags into the settings of the shared flow. The steps that
  // belong to this command alone are in the callback below.
  cmdutil::SyncFlow flow;
  flow.host = plan.host;
  flow.target = plan.target;
  flow.targetText = o.targetRepo;
  flow.base = plan.base;
  flow.branch = plan.branch;
  flow.title = plan.title;
  flow.body = plan.body;
  flow.draft = o.draft;
  flow.yes = o.yes;
  flow.tempPrefix = "qv-pr-sync-";
  flow.branchFailure = "failed to create sync branch";
  flow.createFailure = "failed to create pull request";

  // Filled by reference from inside the callback. It lives here because the flow's own result
  // carries the new pull request, not the commit count or the conflict text.
  Picked picked;
  auto done = cmdutil::runSyncFlow(*o.factory, client, flow, [&](git::Git& g, const std::string& dir) {
    return pickSourceCommits(g, dir, plan, picked);
  });
  // This covers failures of the flow and of the git setup. A conflict is not among them: the
  // callback answered false, and the text is read from `picked` further down.
  if (!done) return done.error();

  SyncResult res;
  res.sourcePr = fmt::format("{}/{}#{}", plan.source.owner, plan.source.repo, plan.source.number);
  res.sourcePrUrl = plan.sourcePr.htmlUrl;
  res.targetRepo = o.targetRepo;
  res.targetBranch = plan.base;
  res.syncBranch = plan.branch;
  res.commitsSynced = picked.count;
  if (!picked.conflict.empty())
    return writeSyncResult(o, res, Error::cli(ExitCode::Conflict, picked.conflict + ". Manual resolution required."));
  // Set only after the conflict branch has returned, so a stopped sync never shows a pull request
  // number.
  res.prNumber = done->prNumber;
  res.prUrl = done->prUrl;
  return writeSyncResult(o, res, std::nullopt);
}

// Checks run from cheap to costly: both references are parsed first, then the service is asked,
// and git starts only when the plan is complete. A typing mistake therefore ends the command with
// no request made.
Status syncRun(SyncOptions& o) {
  // A bad host setting is reported by the client below (the reference is read
  // first, as always); once the client is made, this is the host it works against.
  const std::string host = cmdutil::linkHost();
  auto source = parsePrRef(o.sourcePr, host);
  if (!source) return source.error();
  auto target = cmdutil::parseRepo(o.targetRepo);
  if (!target) return target.error();
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();

  // The host is left empty for the service calls; the git address takes its host from the plan
  // instead.
  Repo sourceRepo{source->owner, source->repo, ""};
  auto pr = api::getPullRequest(**client, sourceRepo, source->number);
  if (!pr) return Error::wrap("failed to get source PR", pr.error());
  auto commits = api::listPrCommits(**client, sourceRepo, source->number);
  if (!commits) return Error::wrap("failed to get source PR commits", commits.error());
  // With no commits there would be nothing to pick, and the sync branch would equal its base.
  if (commits->empty()) return Error::make("source PR has no commits");
  // Read even when --base is given, so a target the service cannot return is reported before any
  // cloning. It also supplies the default branch.
  auto targetInfo = api::getRepo(**client, *target);
  if (!targetInfo) return Error::wrap("failed to get target repository", targetInfo.error());

  SyncPlan plan;
  plan.host = host;
  plan.source = *source;
  plan.target = *target;
  // `pr` and `commits` are moved from here, so the title, the body and the checks below must read
  // them through the plan.
  plan.sourcePr = std::move(*pr);
  plan.commits = std::move(*commits);
  plan.base = !strings::isBlank(o.base)                         ? o.base
              : !strings::isBlank(targetInfo->defaultBranch) ? targetInfo->defaultBranch
                                                               : "main";
  // For acme/app#12 the name is "sync/pr-acme-app-12-" followed by the day. A second run on the
  // same day produces the same name, and a run on the next day a new one.
  plan.branch = fmt::format("sync/pr-{}-{}-{}-{}", source->owner, source->repo, source->number, today(*o.factory));
  plan.title = !strings::isBlank(o.title) ? o.title : "[sync] " + plan.sourcePr.title;
  plan.body = !strings::isBlank(o.body) ? o.body : buildSyncBody(*source, plan.sourcePr, o.targetRepo);

  // Nothing reaches git unchecked; the flow checks the branches the same way.
  for (const api::Commit& c : plan.commits)
    if (Status st = git::requireCommitSha("commit SHA", c.sha); !st) return st;
  return syncWithFlow(o, **client, plan);
}

}  // namespace

// Trims the text and tries the web form before the short one. Once the web form matches, its
// result is final: a number too large for it is reported as such and does not fall through to the
// general format message. `host` is both the only web host accepted and the one named in that
// message.
Result<PrRef> parsePrRef(std::string_view text, std::string_view host) {
  std::string_view s = strings::trimSpace(text);
  if (s.empty()) return Error::cli(ExitCode::Usage, "source PR is required");
  if (auto web = parseWebForm(s, host)) return std::move(*web);
  if (auto shortForm = parseShortForm(s)) return std::move(*shortForm);
  return Error::cli(ExitCode::Usage, fmt::format("invalid PR reference format. Use owner/repo#number or https://{}/owner/repo/"
                                   "merge_requests/number",
                                   host));
}

// Takes its input from flags alone, unlike the other pull request commands here that bind a
// positional number. `opts` is the record that syncRun reads.
std::unique_ptr<cli::Command> newCmdSync(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "sync", "Sync a PR from one repository to another", syncRun);
  // The text goes through fmt::format to fill in the host at both {0} marks, so a literal brace
  // added to it must be doubled.
  cmd->longText = fmt::format(
      "Sync (cherry-pick) a pull request from one repository to another repository.\n\n"
      "The command fetches the commits of the source pull request, cherry-picks them into a new\n"
      "branch of the target repository and creates a new pull request there.\n\n"
      "The source can be given as owner/repo#number or as the full web address of a pull request\n"
      "(https://{0}/owner/repo/merge_requests/123).\n\n"
      "Git transfers use SSH: an SSH key with access to git@{0} must be configured.\n\n"
      "\tNon-interactive mode: Requires --yes to skip confirmation.",
      config::kDefaultWebHost);
  cmd->example =
      "  # Sync a pull request into another repository\n"
      "  $ qv pr sync --source-pr owner/source-repo#123 --target-repo owner/target-repo\n\n"
      "  # Sync onto a release branch\n"
      "  $ qv pr sync --source-pr owner/source-repo#123 --target-repo owner/target-repo --base release-1.0\n\n"
      "  # Choose the title and body\n"
      "  $ qv pr sync --source-pr owner/source-repo#123 --target-repo owner/target-repo \\\n"
      "      --title \"[sync] Fix login\" --body \"Backport of the login fix\"\n\n"
      "  # Create the pull request as draft\n"
      "  $ qv pr sync --source-pr owner/source-repo#123 --target-repo owner/target-repo --draft\n\n"
      "  # Output as JSON\n"
      "  $ qv pr sync --source-pr owner/source-repo#123 --target-repo owner/target-repo --json";
  auto& fl = cmd->flags();
  fl.addString(&opts->sourcePr, "source-pr", 0, "", "Source PR (owner/repo#number or URL)");
  fl.addString(&opts->targetRepo, "target-repo", 0, "", "Target repository (owner/repo)");
  fl.addString(&opts->base, "base", 0, "", "Base branch in target repository (default: target default branch)");
  fl.addString(&opts->title, "title", 0, "", "Pull request title (default: [sync] <source title>)");
  fl.addString(&opts->body, "body", 0, "", "Pull request body (default: inherit from source PR with sync info)");
  fl.addBool(&opts->draft, "draft", 0, false, "Create the pull request as draft");
  fl.addBool(&opts->yes, "yes", 0, false, "Skip confirmation prompt before pushing and creating the target PR");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  // These two have no usable default. A --source-pr that is given but blank is still refused, by
  // parsePrRef.
  cmd->markFlagRequired("source-pr");
  cmd->markFlagRequired("target-repo");
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
