/*
 * Lists the comments of one issue as numbered text or as JSON. commentsRun passes order and since
 * on to the API, fetches the full list through listIssueCommentsAll, and only then applies --limit
 * to what came back. The limit therefore keeps the first entries in the order received, and a
 * small limit does not reduce what is asked for.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "api/records/api_id.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "core/quote.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::issue {
namespace {

struct CommentsOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  int limit = 0;
  std::string order;
  std::string since;
  cmdutil::JsonOutput json;
};

Status commentsRun(CommentsOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // Empty text is let through; any other value must match in lower case exactly, so "DESC" is
  // refused.
  if (!o.order.empty() && o.order != "asc" && o.order != "desc")
    return Error::cli(ExitCode::Usage, fmt::format("invalid order {}: must be asc or desc", qv::quoted(o.order)));

  api::ListIssueCommentsOptions q;
  q.order = o.order;
  q.since = o.since;
  auto comments = api::listIssueCommentsAll(*t->client, t->repo, o.number, q);
  if (!comments) return Error::wrap("failed to list comments", comments.error());
  auto& list = *comments;
  // The test for a positive limit comes first because a negative int cast to size_t would become a
  // huge number. Zero or less means no limit. A limit of 10 cuts 25 comments to the first 10 and
  // leaves a list of 7 alone.
  if (o.limit > 0 && static_cast<size_t>(o.limit) < list.size()) list.resize(static_cast<size_t>(o.limit));

  if (o.json) {
    // An empty result is printed as null and not as an empty array, so scripts have to accept both
    // null and an array.
    if (list.empty()) return cmdutil::printJSON(*o.io, o.json, Json(nullptr));
    return cmdutil::printJSON(*o.io, o.json, list);
  }
  if (list.empty()) {
    o.io->out().write(fmt::format("No comments on issue #{}\n", o.number));
    return {};
  }
  std::string s = fmt::format("\nComments on issue #{} ({} total):\n\n", o.number, list.size());
  // Numbers the printed entries from 1. This is a position in the list and not the comment's ID,
  // which is printed beside it.
  size_t i = 0;
  for (const auto& c : list) {
    ++i;
    s += fmt::format("{}) ID: {}\n", cs.gray("#" + std::to_string(i)), api::formatApiId(c.id));
    // Covers both a comment without a user and a user with an empty login.
    std::string who = c.user && !c.user->login.empty() ? c.user->login : "unknown";
    s += "   Author: " + cs.bold(who);
    if (!c.createdAt.isZero()) s += " at " + c.createdAt.format("2006-01-02 15:04");
    s += "\n";
    // Shown only when the comment has changed since it was created. The times are compared in full
    // but printed to the minute, so an edit seconds later can show the same minute twice.
    if (!c.updatedAt.isZero() && !c.updatedAt.equal(c.createdAt))
      s += fmt::format("   Updated: {}\n", c.updatedAt.format("2006-01-02 15:04"));
    if (!c.body.empty()) {
      s += "\n";
      // Indents each line of the body separately, so "a\nb" stays aligned below the author instead
      // of only its first line being indented.
      for (std::string_view line : strings::split(c.body, '\n')) s += fmt::format("   {}\n", line);
    }
    s += "\n";
  }
  o.io->out().write(s);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdComments(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "comments <number>", "List comments on an issue", commentsRun);
  cmd->longText = "List comments on an issue in a Quarvel repository.";
  cmd->example =
      "  # List the comments of issue 123\n"
      "  $ qv issue comments 123\n\n"
      "  # Show at most 10 comments\n"
      "  $ qv issue comments 123 --limit 10\n\n"
      "  # Newest first\n"
      "  $ qv issue comments 123 --order desc\n\n"
      "  # Output as JSON\n"
      "  $ qv issue comments 123 --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addInt(&opts->limit, "limit", 'L', 0, "Maximum number of comments to list (0 = all)");
  fl.addString(&opts->order, "order", 0, "asc", "Sort order (asc/desc)");
  // Has to follow the addString call for "order", as it restricts the flag created there.
  cmd->setFlagEnum("order", {"asc", "desc"});
  fl.addString(&opts->since, "since", 0, "", "Filter comments updated after this time (ISO 8601 format)");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid issue number");
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
