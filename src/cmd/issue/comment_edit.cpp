/*
 * Replaces the body of one existing issue comment and prints a short confirmation. The command
 * builder binds flags and an optional argument to the options that commentEditRun later reads. The
 * run step checks the ID and the body first, then obtains the client and repository, so incomplete
 * input ends before the update request is built.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "api/records/requests.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmd/issue/shared.h"
#include "term/color.h"

namespace qv::cmd::issue {
namespace {

struct CommentEditOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string id;
  std::string body;
  std::string bodyFile;
};

Status commentEditRun(CommentEditOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // At most one positional argument is accepted, so none at all gets past argument parsing. This
  // test catches the case where neither the argument nor --id supplied a value.
  if (o.id.empty()) return Error::cli(ExitCode::Usage, "comment ID is required. Use an argument or --id flag");
  auto body = resolveBody(*o.io, o.body, o.bodyFile);
  if (!body) return body.error();
  // An empty file or empty standard input reads without error, so the resolved text needs its own
  // test here.
  if (body->empty()) return Error::cli(ExitCode::Usage, "comment body is required. Use --body or --body-file flag");
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  api::CommentBody req;
  req.body = *body;
  auto c = api::updateIssueComment(*t->client, t->repo, o.id, req);
  if (!c) return Error::wrap("failed to update comment", c.error());
  std::string text = fmt::format("{} Updated issue comment {}\n", cs.successIcon(), o.id);
  // A zero timestamp means there is no update time to show. The layout is written as a reference
  // date, so a value prints like 2024-03-05 09:07, without seconds.
  if (!c->updatedAt.isZero()) text += fmt::format("  Updated: {}\n", c->updatedAt.format("2006-01-02 15:04"));
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCommentEdit(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "edit [id]", "Edit an issue comment", commentEditRun);
  cmd->longText =
      "Edit an existing issue comment in a Quarvel repository.\n\n"
      "The comment body can be provided via --body flag or --body-file flag.\n"
      "Use --body-file - to read from stdin.";
  cmd->example =
      "  # Edit comment 12345\n"
      "  $ qv issue comment edit 12345 --body \"Updated text\"\n\n"
      "  # Name the comment with --id\n"
      "  $ qv issue comment edit --id 12345 --body \"Updated text\"\n\n"
      "  # Read the new body from a file\n"
      "  $ qv issue comment edit 12345 --body-file comment.md";
  cmd->args = cli::maximumArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addString(&opts->id, "id", 0, "", "Issue comment ID");
  fl.addString(&opts->body, "body", 'b', "", "New comment body");
  fl.addString(&opts->bodyFile, "body-file", 'F', "", "Read comment body from file (use - for stdin)");
  // The positional ID goes to the same field as --id, which leaves commentEditRun one place to
  // look.
  cmd->bindArg(&opts->id);
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
