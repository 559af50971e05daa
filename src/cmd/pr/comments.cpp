// comment, comments and reply: the conversation on a pull request.
#include <fmt/format.h>

#include <cmath>

#include "api/client.h"
#include "api/pulls.h"
#include "api/records/api_id.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/text_input.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

struct CommentOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string body;
  std::string bodyFile;
  std::string path;
  int position = 0;
  bool json = false;
};

struct CommentsOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  int limit = 0;
  bool json = false;
};

struct ReplyOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string discussionId;
  std::string body;
};

// The diff position of an inline comment when the service sent a number.
int64_t positionNumber(const Json& p) {
  if (p.is_number_integer()) return p.get<int64_t>();
  if (p.is_number_float()) {
    double d = p.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  }
  return 0;
}

// A JSON scalar as plain text: numbers in their shortest form, text as it is.
std::string scalarText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return fmt::format("{}", v.get<double>());
  return v.dump();
}

Status commentRun(CommentOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto body = cmdutil::resolveBody(*o.io, o.body, o.bodyFile);
  if (!body) return body.error();
  if (body->empty()) return Error::cli(ExitCode::Usage, "comment body is required. Use --body or --body-file flag");
  if (!o.path.empty()) {
    if (o.position == 0) return Error::cli(ExitCode::Usage, "--position is required when --path is specified for inline comments");
    if (o.position < 0) return Error::cli(ExitCode::Usage, "--position must be greater than 0");
  }
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  api::CreatePrCommentOptions req;
  req.body = *body;
  if (!o.path.empty()) {
    req.path = o.path;
    req.position = o.position;
  }
  auto c = api::createPrComment(*t->client, t->repo, o.number, req);
  if (!c) return Error::wrap("failed to create comment", c.error());

  std::string id = api::formatApiId(c->id);
  std::string author = c->user ? c->user->login : std::string();
  std::string created = c->createdAt.isZero() ? std::string() : c->createdAt.format("2006-01-02 15:04:05");
  int64_t position = c->diffFile.empty() ? 0 : positionNumber(c->diffPosition);
  if (o.json) {
    Json j = Json::object();
    j["id"] = id;
    j["url"] = prWebURL(t->repo, o.number) + "#comment_" + id;
    if (!author.empty()) j["author"] = author;
    if (!created.empty()) j["created_at"] = created;
    if (!c->diffFile.empty()) j["path"] = c->diffFile;
    if (position != 0) j["position"] = position;
    j["body"] = *body;
    return cmdutil::writeJSON(o.io->out(), j);
  }
  std::string text = fmt::format("{} Added comment to pull request #{}\n  ID: {}\n", cs.successIcon(), o.number, id);
  if (!author.empty()) text += fmt::format("  Author: {}\n", author);
  if (!created.empty()) text += fmt::format("  Created: {}\n", created);
  if (!c->diffFile.empty()) text += fmt::format("  File: {} (position {})\n", c->diffFile, position);
  text += fmt::format("  Body: {}\n", truncateBytes(*body, 100));
  o.io->out().write(text);
  return {};
}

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
    if (!c.diffPosition.is_null()) s += fmt::format(" (position {})", scalarText(c.diffPosition));
    s += "\n";
  }
  if (!c.body.empty()) {
    s += "\n";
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
  if (o.json) {
    comments->markPresent();
    return cmdutil::writeJSON(o.io->out(), *comments);
  }
  if (comments->empty()) {
    o.io->out().write(fmt::format("No comments on PR #{}\n", o.number));
    return {};
  }
  std::string s = fmt::format("\nComments on PR #{} ({} total):\n\n", o.number, comments->size());
  for (size_t i = 0; i < comments->size(); ++i) s += renderComment((*comments)[i], i + 1, cs);
  o.io->out().write(s);
  return {};
}

Status replyRun(ReplyOptions& o) {
  if (o.discussionId.empty()) return Error::cli(ExitCode::Usage, "discussion ID is required. Use --discussion flag");
  if (o.body.empty()) return Error::cli(ExitCode::Usage, "body is required. Use --body flag");
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  api::ReplyPrCommentOptions req;
  req.body = o.body;
  auto r = api::replyPrComment(*t->client, t->repo, o.number, o.discussionId, req);
  if (!r) return Error::wrap("failed to reply to comment", r.error());
  std::string text = fmt::format("{} Replied to discussion {}\n", cs.successIcon(), cs.yellow(o.discussionId));
  if (r->noteId != 0) text += fmt::format("  Comment ID: {}\n", cs.cyan(std::to_string(r->noteId)));
  if (!r->id.empty()) text += fmt::format("  Discussion ID: {}\n", cs.yellow(r->id));
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdComment(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "comment <number>", "Add a comment to a pull request", commentRun);
  cmd->longText =
      "Add a comment to a pull request in a Quarvel repository.\n\n"
      "The body comes from --body or --body-file; --body-file - reads standard input.\n"
      "For an inline comment on a line of the diff, give the file with --path and the\n"
      "diff line number with --position.";
  cmd->example =
      "  # Add a general comment\n"
      "  $ qv pr comment 123 --body \"Looks good\"\n\n"
      "  # Read the comment from a file\n"
      "  $ qv pr comment 123 --body-file comment.md\n\n"
      "  # Read the comment from standard input\n"
      "  $ echo \"Looks good\" | qv pr comment 123 --body-file -\n\n"
      "  # Comment on a line of the diff (run qv pr diff 123 first for the exact file path)\n"
      "  $ qv pr comment 123 --body \"Typo here\" --path src/main.go --position 1\n\n"
      "  # Output as JSON\n"
      "  $ qv pr comment 123 --body \"Looks good\" --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->body, "body", 'b', "", "Comment body");
  fl.addString(&o->bodyFile, "body-file", 'F', "", "Read comment body from file (use - for stdin)");
  fl.addString(&o->path, "path", 0, "", "File path for inline comment");
  fl.addInt(&o->position, "position", 0, 0, "Diff position for inline comment");
  cmdutil::addJSONFlag(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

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
  cmdutil::addJSONFlag(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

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
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
