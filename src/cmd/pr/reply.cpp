/*
 * Builds the reply command and runs it: the builder ties the flags and the positional number to
 * one options object, and the run step reads that object, posts the text into an existing
 * discussion and prints the ids that came back. Empty values are refused before a client is made,
 * so such a mistake costs no request. The output is gathered into one string and written in a
 * single call, after the request has succeeded.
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
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

struct ReplyOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string discussionId;
  std::string body;
};

Status replyRun(ReplyOptions& o) {
  // An empty value is refused here as well, so --discussion "" ends as a usage error.
  if (o.discussionId.empty()) return Error::cli(ExitCode::Usage, "discussion ID is required. Use --discussion flag");
  if (o.body.empty()) return Error::cli(ExitCode::Usage, "body is required. Use --body flag");
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  api::CommentBody req;
  req.body = o.body;
  auto r = api::replyPrComment(*t->client, t->repo, o.number, o.discussionId, req);
  if (!r) return Error::wrap("failed to reply to comment", r.error());
  std::string text = fmt::format("{} Replied to discussion {}\n", cs.successIcon(), cs.yellow(o.discussionId));
  // A zero note id or an empty discussion id drops its line, so a sparse answer still prints the
  // success line.
  if (r->noteId != 0) text += fmt::format("  Comment ID: {}\n", cs.cyan(std::to_string(r->noteId)));
  if (!r->id.empty()) text += fmt::format("  Discussion ID: {}\n", cs.yellow(r->id));
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdReply(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "reply <pr-number> --discussion <id> --body <text>",
                                      "Reply to a PR comment discussion", replyRun);
  cmd->longText =
      "Reply to a comment discussion on a pull request.\n\n"
      "Use qv pr comments <number> to find the DiscussionID of the comment to reply to.";
  cmd->example =
      "  # Reply to a discussion\n"
      "  $ qv pr reply 123 -R owner/repo --discussion abc123 --body \"Thanks for the feedback!\"\n\n"
      "  # A reply over two lines\n"
      "  $ qv pr reply 123 -R owner/repo --discussion abc123 --body \"Fixed.\n"
      "  Please take another look.\"";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->discussionId, "discussion", 'd', "", "Discussion ID to reply to");
  fl.addString(&o->body, "body", 'b', "", "Reply body text");
  cmd->markFlagRequired("discussion");
  cmd->markFlagRequired("body");
  bindPrNumber(*cmd, &o->number);
  // The move is needed: a structured binding is not moved implicitly on return, and the unique
  // pointer cannot be copied.
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
