/*
 * Shows one issue as text, as JSON or in the browser. newCmdView binds the flags to a ViewOptions,
 * and viewRun rejects bad flag combinations before it makes a request. It then fetches the issue,
 * which every output mode needs, and fetches the comments only if they were asked for and the
 * issue reports some. The two render functions only build strings; viewRun does the writing.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "output/view_time.h"
#include "cmdutil/errors.h"
#include "output/names.h"
#include "term/browser.h"
#include "term/color.h"

namespace qv::cmd::issue {
namespace {

// Builds the whole block as one string. Author, closing time, milestone, assignees, labels and
// body appear only when present, while the comment count is printed even when it is 0.
std::string renderIssueDetails(const api::Issue& is, const ColorScheme& cs, ViewTimeFormat tf,
                               const api::FlexibleTime& now) {
  std::string s = "\n";
  s += fmt::format("{} #{}\n", cs.bold(is.title), is.number);
  s += fmt::format("  State: {}\n", is.state);
  if (is.user) s += fmt::format("  Author: {}\n", is.user->login);
  s += fmt::format("  Created: {}\n", formatViewTime(is.createdAt, tf, now));
  s += fmt::format("  Updated: {}\n", formatViewTime(is.updatedAt, tf, now));
  // Both a missing closing time and a zero one count as not closed, so neither prints a date.
  if (is.closedAt && !is.closedAt->isZero()) s += fmt::format("  Closed: {}\n", formatViewTime(*is.closedAt, tf, now));
  if (is.milestone && !is.milestone->title.empty()) s += fmt::format("  Milestone: {}\n", is.milestone->title);
  if (!is.assignees.empty()) s += fmt::format("  Assignees: {}\n", output::joinUserLogins(is.assignees));
  if (!is.labels.empty()) s += fmt::format("  Labels: {}\n", output::joinLabelNames(is.labels));
  s += fmt::format("  Comments: {}\n", is.comments);
  s += "\n";
  if (!is.body.empty()) s += is.body + "\n\n";
  s += fmt::format("  {}\n\n", is.htmlUrl);
  return s;
}

// An empty list gives an empty string, so no "Comments (0)" heading appears. Comments keep the
// order in which the list holds them.
std::string renderIssueComments(const std::vector<api::IssueComment>& comments, const ColorScheme& cs,
                                ViewTimeFormat tf, const api::FlexibleTime& now) {
  if (comments.empty()) return {};
  std::string s = fmt::format("--- Comments ({}) ---\n\n", comments.size());
  for (const auto& c : comments) {
    // A comment may arrive without a user, or with an empty login; both are shown as "unknown".
    std::string who = c.user && !c.user->login.empty() ? c.user->login : "unknown";
    s += fmt::format("{} at {}:\n", cs.bold(who), formatViewTime(c.createdAt, tf, now));
    // The author line already ends in a newline, so one more is enough to leave a blank line after
    // a comment without text.
    s += c.body.empty() ? "\n" : c.body + "\n\n";
  }
  return s;
}

}  // namespace

namespace {

struct ViewOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  bool comments = false;
  bool web = false;
  std::string timeFormat;
  cmdutil::JsonOutput json;
};

// Errors come in a fixed order: time format, clashing flags, repository or client, then the issue
// itself. Anything wrong with the flags is therefore reported without a request.
Status viewRun(ViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // The time format is checked first: a bad one is a usage error whatever else was asked.
  auto tf = parseViewTimeFormat(o.timeFormat);
  if (!tf) return tf.error();
  if (o.json && o.web) return Error::cli(ExitCode::Usage, "cannot use --json with --web");
  // Read once and passed to both render functions, so relative times in the details and the
  // comments are measured from the same moment.
  api::FlexibleTime now(o.factory->now());

  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto is = api::getIssue(*t->client, t->repo, o.number);
  if (!is)
    return cmdutil::wrapNotFound(is.error(), fmt::format("issue #{} not found in {}/{}", o.number, t->repo.owner, t->repo.name));

  // The address comes from the fetched issue, so an issue that cannot be fetched ends in an error
  // above and no browser is started.
  if (o.web) {
    o.io->out().write(fmt::format("Opening {} in your browser.\n", is->htmlUrl));
    return o.factory->browser(is->htmlUrl);
  }

  // The count in the issue saves a second request: with --comments and a count of 0, the run
  // continues as if the flag had not been given.
  bool withComments = o.comments && is->comments >= 1;
  if (o.json) {
    // The JSON has two shapes. Without comments the issue itself is the top-level object; with
    // them it moves under "issue", beside "comments". An issue with no comments gives the first
    // shape even with --comments.
    if (!withComments) return cmdutil::printJSON(*o.io, o.json, *is);
    auto comments = api::listIssueCommentsAll(*t->client, t->repo, o.number);
    if (!comments) return Error::wrap("failed to get comments", comments.error());
    Json j = Json::object();
    j["comments"] = api::encode(*comments);  // null when the service sent none
    j["issue"] = is->toJson();
    return cmdutil::printJSON(*o.io, o.json, j);
  }

  // Written before the comments are requested, so the details stay on screen if that request
  // fails. The JSON branch fetches first and prints no partial document.
  o.io->out().write(renderIssueDetails(*is, cs, *tf, now));
  if (!withComments) return {};
  auto comments = api::listIssueCommentsAll(*t->client, t->repo, o.number);
  if (!comments) return Error::wrap("failed to get comments", comments.error());
  o.io->out().write(renderIssueComments(*comments, cs, *tf, now));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdView(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "view <number>", "View an issue", viewRun);
  cmd->longText = "View an issue in a Quarvel repository.";
  cmd->example =
      "  # View issue 123\n"
      "  $ qv issue view 123\n\n"
      "  # View issue 123 with its comments\n"
      "  $ qv issue view 123 --comments\n\n"
      "  # Show relative times\n"
      "  $ qv issue view 123 --time-format relative\n\n"
      "  # Open issue 123 in the browser\n"
      "  $ qv issue view 123 --web\n\n"
      "  # Output as JSON\n"
      "  $ qv issue view 123 --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addBool(&opts->comments, "comments", 'c', false, "View issue comments");
  fl.addBool(&opts->web, "web", 'w', false, "Open in browser");
  fl.addString(&opts->timeFormat, "time-format", 0, "absolute", "Time format for dates (absolute/relative)");
  cmd->setFlagEnum("time-format", {"absolute", "relative"});
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid issue number");
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
