/*
 * Lists a pull request's comments as numbered text blocks or as JSON. commentsRun fetches the
 * list, cuts it to the latest ones if a limit is set, and then picks the output, so both forms
 * cover the same comments. For text it joins one renderComment block per comment and writes the
 * result in a single call.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "api/records/api_id.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

// A limit of 0 or below leaves the list whole.
struct CommentsOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  int limit = 0;
  cmdutil::JsonOutput json;
};

// A JSON scalar as plain text: numbers in their shortest form, text as it is.
std::string scalarText(const Json& v) {
  // dump() would put quotes round text, so a position sent as the string "7" is taken out as a
  // plain 7.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return fmt::format("{}", v.get<double>());
  return v.dump();
}

// Builds one block that ends in a blank line. Discussion, type, file and body are left out when
// empty, while author and time fall back to "unknown". Index 1 with ID 45 starts the block with
// "#1) ID: 45".
std::string renderComment(const api::PrComment& c, size_t index, const ColorScheme& cs) {
  std::string s = fmt::format("{} ID: {}\n", cs.gray(fmt::format("#{})", index)), cs.cyan(api::formatApiId(c.id)));
  if (!c.discussionId.empty()) s += fmt::format("   Discussion ID: {}\n", cs.yellow(c.discussionId));
  std::string who = c.user ? c.user->login : "unknown";
  std::string when = c.createdAt.isZero() ? "unknown" : c.createdAt.format("2006-01-02 15:04");
  s += fmt::format("   Author: {} at {}\n", cs.bold(who), when);
  if (!c.commentType.empty()) {
    s += fmt::format("   Type: {}", c.commentType);
    if (c.resolved) s += " " + cs.green("[resolved]");
    s += "\n";
  }
  if (!c.diffFile.empty()) {
    s += fmt::format("   File: {}", cs.magenta(c.diffFile));
    // Tested for null rather than zero, so a position of 0 is still shown.
    if (!c.diffPosition.is_null()) s += fmt::format(" (position {})", scalarText(c.diffPosition));
    s += "\n";
  }
  if (!c.body.empty()) {
    s += "\n";
    // Each line gets its own indent, so a body of several lines stays aligned under its heading.
    for (std::string_view line : strings::split(c.body, '\n')) s += fmt::format("   {}\n", line);
  }
  return s + "\n";
}

Status commentsRun(CommentsOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto comments = api::listPrComments(*t->client, t->repo, o.number);
  if (!comments) return Error::wrap("failed to list comments", comments.error());
  // The latest ones, in the order the service lists them.
  if (o.limit > 0 && static_cast<size_t>(o.limit) < comments->size())
    comments->erase(comments->begin(), comments->end() - o.limit);
  // Comes before the empty check, so a script gets JSON for an empty list too and not a sentence.
  if (o.json) {
    comments->markPresent();
    return cmdutil::printJSON(*o.io, o.json, *comments);
  }
  if (comments->empty()) {
    o.io->out().write(fmt::format("No comments on PR #{}\n", o.number));
    return {};
  }
  // Counts and numbers what is left after the cut: with 8 comments and a limit of 5 the first 3
  // are gone, the heading says 5 and the fourth comment becomes #1.
  std::string s = fmt::format("\nComments on PR #{} ({} total):\n\n", o.number, comments->size());
  for (size_t i = 0; i < comments->size(); ++i) s += renderComment((*comments)[i], i + 1, cs);
  o.io->out().write(s);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdComments(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "comments <number>", "List comments on a pull request", commentsRun);
  cmd->longText =
      "List comments on a pull request in a Quarvel repository.\n\n"
      "Shows each comment's ID, discussion ID, author, creation time and content.\n"
      "The discussion ID is what qv pr reply --discussion takes.";
  cmd->example =
      "  # List all comments\n"
      "  $ qv pr comments 123 -R owner/repo\n\n"
      "  # Only the latest five\n"
      "  $ qv pr comments 123 -R owner/repo --limit 5\n\n"
      "  # Output as JSON\n"
      "  $ qv pr comments 123 -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addInt(&o->limit, "limit", 'L', 0, "Maximum number of comments to list (0 = all)");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
