/*
 * Shows one pull request as text, as JSON or by opening its page in the browser. newCmdView ties
 * the flags and the number argument to a ViewOptions record, and viewRun works from that record.
 * It checks the options, resolves client and repository and fetches the pull request, then either
 * hands over to the browser or fills in missing statistics in place and prints. The two render
 * functions just build strings, so requests and output are left to the others.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/text_input.h"
#include "core/strings.h"
#include "output/names.h"
#include "term/color.h"
#include "output/view_time.h"

namespace qv::cmd::pr {
namespace {

struct ViewOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  bool web = false;
  bool comments = false;
  cmdutil::JsonOutput json;
  // The starting value comes from the flag default in newCmdView, not from here.
  std::string timeFormat;
};

// The service often answers a single pull request with zero statistics; the
// changed files and the commits tell the real ones. Both are tried; the
// failures come back as one text.
std::string enrichPrStats(api::Client& client, const Repo& repo, api::PullRequest& pr) {
  std::vector<std::string> failures;
  // All three figures must be zero before the files are requested. A pull request with 0 added and
  // 0 deleted lines but 1 changed file is taken as already filled in.
  if (pr.additions == 0 && pr.deletions == 0 && pr.changedFiles == 0) {
    if (auto files = api::getPrFiles(client, repo, pr.number)) {
      pr.additions = files->addedLines;
      pr.deletions = files->removeLines;
      // The reported count wins. When it is 0 the listed diffs are counted instead, so count 0
      // with 3 diffs gives 3; with neither, changedFiles stays 0.
      if (files->count != 0) pr.changedFiles = files->count;
      else if (!files->diffs.empty()) pr.changedFiles = static_cast<int64_t>(files->diffs.size());
    } else {
      failures.push_back(files.error().message());
    }
  }
  // Tried even when the files request failed, so that one failure does not cost the other figure.
  if (pr.commits == 0) {
    if (auto commits = api::listPrCommits(client, repo, pr.number)) {
      if (!commits->empty()) pr.commits = static_cast<int64_t>(commits->size());
    } else {
      failures.push_back(commits.error().message());
    }
  }
  // An empty text means nothing failed, which is what viewRun tests for.
  return strings::join(failures, "; ");
}

std::string renderPrDetails(const api::PullRequest& pr, const ColorScheme& cs, output::ViewTimeFormat tf,
                            const api::FlexibleTime& now) {
  std::string s = "\n";
  s += fmt::format("{} #{}\n", cs.bold(pr.title), pr.number);
  // Draft is tested first, so a pull request marked both draft and merged prints its own state
  // with "(draft)". A merged one prints "merged" whatever pr.state holds.
  if (pr.draft) s += fmt::format("  State: {} (draft)\n", pr.state);
  else if (pr.merged) s += "  State: merged\n";
  else s += fmt::format("  State: {}\n", pr.state);
  if (pr.user) s += fmt::format("  Author: {}\n", pr.user->login);
  // Both sides are dereferenced, so the line is left out unless both are present.
  if (pr.head && pr.base) s += fmt::format("  Branch: {} -> {}\n", pr.head->ref, pr.base->ref);
  s += fmt::format("  Created: {}\n", output::formatViewTime(pr.createdAt, tf, now));
  s += fmt::format("  Updated: {}\n", output::formatViewTime(pr.updatedAt, tf, now));
  s += fmt::format("  Additions: +{}  Deletions: -{}  Files: {}\n", pr.additions, pr.deletions, pr.changedFiles);
  s += fmt::format("  Commits: {}  Comments: {}\n", pr.commits, pr.comments);
  if (!pr.assignees.empty()) s += fmt::format("  Assignees: {}\n", output::joinUserLogins(pr.assignees));
  if (!pr.reviewers.empty()) s += fmt::format("  Reviewers: {}\n", output::joinUserLogins(pr.reviewers));
  if (!pr.labels.empty()) s += fmt::format("  Labels: {}\n", output::joinLabelNames(pr.labels));
  if (pr.milestone && !pr.milestone->title.empty()) s += fmt::format("  Milestone: {}\n", pr.milestone->title);
  s += "\n";
  if (!pr.body.empty()) s += pr.body + "\n\n";
  s += fmt::format("  {}\n", pr.htmlUrl);
  return s;
}

std::string renderPrComments(const api::List<api::PrComment>& comments, output::ViewTimeFormat tf,
                             const api::FlexibleTime& now) {
  if (comments.empty()) return "\n--- No comments ---\n\n";
  std::string s = fmt::format("\n--- Comments ({}) ---\n", comments.size());
  for (const auto& c : comments) {
    // Covers a comment without a user as well as a user with an empty login.
    std::string who = c.user && !c.user->login.empty() ? c.user->login : "unknown";
    s += fmt::format("\n{} at {}", who, output::formatViewTime(c.createdAt, tf, now));
    if (!c.commentType.empty()) s += fmt::format(" [{}]", c.commentType);
    if (!c.diffFile.empty()) s += fmt::format(" ({})", c.diffFile);
    s += ":\n" + c.body + "\n";
  }
  return s + "\n";
}

Status viewRun(ViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // A bad time format is a usage error whatever else was asked.
  auto tf = output::parseViewTimeFormat(o.timeFormat);
  if (!tf) return tf.error();
  if (o.json && o.web) return Error::cli(ExitCode::Usage, "cannot use --json with --web");
  // Taken once, so that all times in one view are measured against the same moment.
  api::FlexibleTime now(o.factory->now());

  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto pr = api::getPullRequest(*t->client, t->repo, o.number);
  if (!pr) return prNotFound(pr.error(), o.number, t->repo);

  // Leaves before the statistics and comments are requested, as the browser needs just the
  // address. --comments therefore changes nothing together with --web.
  if (o.web) {
    o.io->out().write(fmt::format("Opening {} in your browser.\n", pr->htmlUrl));
    return o.factory->browser(pr->htmlUrl);
  }

  // Runs before the JSON branch so that both forms show the filled-in figures. A failure is a
  // warning on standard error: the pull request is still shown, and the JSON on standard output
  // stays parseable.
  if (std::string failed = enrichPrStats(*t->client, t->repo, *pr); !failed.empty())
    o.io->errOut().write(fmt::format("{} Failed to enrich PR stats: {}\n", cs.warningIcon(), failed));

  if (o.json) {
    // The document's shape depends on --comments: without it the pull request is the top level,
    // with it the top level is an object holding "comments" and "pull_request".
    if (!o.comments) return cmdutil::printJSON(*o.io, o.json, *pr);
    auto comments = api::listPrComments(*t->client, t->repo, o.number);
    // Nothing has been printed yet, so a failed comments request can fail the whole command. The
    // text form has already written the details by then, so it warns and still returns success.
    if (!comments) return Error::wrap("failed to get comments", comments.error());
    Json j = Json::object();
    j["comments"] = api::encode(*comments);  // null when there are none
    j["pull_request"] = pr->toJson();
    return cmdutil::printJSON(*o.io, o.json, j);
  }

  o.io->out().write(renderPrDetails(*pr, cs, *tf, now));
  if (!o.comments) return {};
  auto comments = api::listPrComments(*t->client, t->repo, o.number);
  if (!comments) {
    o.io->errOut().write(fmt::format("{} Failed to get comments: {}\n", cs.warningIcon(), comments.error().message()));
    return {};
  }
  o.io->out().write(renderPrComments(*comments, *tf, now));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdView(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "view <number>", "View a pull request", viewRun);
  cmd->longText = "View a pull request in a Quarvel repository.";
  cmd->example =
      "  # View pull request 123\n"
      "  $ qv pr view 123\n\n"
      "  # Open it in the browser\n"
      "  $ qv pr view 123 --web\n\n"
      "  # Show relative times\n"
      "  $ qv pr view 123 --time-format relative\n\n"
      "  # Output as JSON\n"
      "  $ qv pr view 123 --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addBool(&o->web, "web", 'w', false, "Open in browser");
  fl.addBool(&o->comments, "comments", 'c', false, "View comments");
  fl.addString(&o->timeFormat, "time-format", 0, "absolute", "Time format for dates (absolute/relative)");
  cmdutil::setFlagEnum(*cmd, "time-format", {"absolute", "relative"});
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  // A structured binding does not get the move a plain local gets on return, and a unique_ptr
  // cannot be copied, so the move is spelled out.
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
