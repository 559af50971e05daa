/*
 * Adds one comment to an issue and reports the result as text or JSON. newCmdComment ties the
 * flags and the issue number to a CommentOptions; commentRun then resolves the body, obtains the
 * client and repository, and sends the request. The body comes first so that a missing one is
 * reported before clientAndRepo is called.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "api/records/api_id.h"
#include "api/records/requests.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "config/hosts.h"
#include "core/utf8.h"
#include "term/color.h"

namespace qv::cmd::issue {
namespace {

struct CommentOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  std::string body;
  std::string bodyFile;
  cmdutil::JsonOutput json;
};

Status commentRun(CommentOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto body = resolveBody(*o.io, o.body, o.bodyFile);
  if (!body) return body.error();
  // Tests the resolved text and not the flags, so the rule covers both ways of giving a body.
  if (body->empty()) return Error::cli(ExitCode::Usage, "comment body is required. Use --body or --body-file flag");
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  api::CommentBody req;
  req.body = *body;
  auto c = api::createIssueComment(*t->client, t->repo, o.number, req);
  if (!c) return Error::wrap("failed to create comment", c.error());

  std::string id = api::formatApiId(c->id);
  // Always the public web host: the service's pages live there whatever API host is configured.
  std::string url =
      fmt::format("https://{}/{}/{}/issues/{}#comment_{}", config::kDefaultWebHost, t->repo.owner, t->repo.name, o.number, id);
  // The response may carry no user. The author is then empty, and both output forms leave it out;
  // a zero creation time is treated likewise.
  std::string author = c->user ? c->user->login : "";
  // The argument is a layout in Go's style, where the reference time shows how each part is
  // written; it is not a date that gets printed.
  std::string created = c->createdAt.isZero() ? "" : c->createdAt.format("2006-01-02 15:04:05");

  if (o.json) {
    Json j = Json::object();
    j["id"] = id;
    j["url"] = url;
    if (!author.empty()) j["author"] = author;
    if (!created.empty()) j["created_at"] = created;
    // Repeats the text that was sent, not the body in the service's response.
    j["body"] = *body;
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  std::string text = fmt::format("{} Added comment to issue #{}\n  ID: {}\n", cs.successIcon(), o.number, id);
  if (!author.empty()) text += fmt::format("  Author: {}\n", author);
  if (!created.empty()) text += fmt::format("  Created: {}\n", created);
  // Cut on a character boundary so the preview never splits a multi-byte character.
  std::string preview = body->size() > 100 ? std::string(utf8::cutBytes(*body, 100)) + "..." : *body;
  // The limit counts bytes, not characters: a body of 100 bytes is shown whole, and one of 101 is
  // cut to at most 100 with "..." added.
  text += fmt::format("  Body: {}\n", preview);
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdComment(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "comment <number>", "Add a comment to an issue", commentRun);
  cmd->longText =
      "Add a comment to an issue in a Quarvel repository.\n\n"
      "The comment body can be provided via --body flag or --body-file flag.\n"
      "Use --body-file - to read from stdin.";
  cmd->example =
      "  # Add a comment\n"
      "  $ qv issue comment 123 --body \"Looks good\"\n\n"
      "  # Read the comment from a file\n"
      "  $ qv issue comment 123 --body-file comment.txt\n\n"
      "  # Read the comment from standard input\n"
      "  $ echo \"Thanks\" | qv issue comment 123 --body-file -\n\n"
      "  # Output the result as JSON\n"
      "  $ qv issue comment 123 --body \"Done\" --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addString(&opts->body, "body", 'b', "", "Comment body");
  fl.addString(&opts->bodyFile, "body-file", 'F', "", "Read comment body from file (use - for stdin)");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  // exactArgs(1) above guarantees the one argument that is converted to the number here; the text
  // is the error for a value that cannot be converted.
  cmd->bindIntArg(&opts->number, "invalid issue number");
  cmd->add(newCmdCommentEdit(f));
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
