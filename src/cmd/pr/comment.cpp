/*
 * Posts one comment on a pull request, general or tied to a position in its diff, and prints what
 * came back. newCmdComment binds the flags to a CommentOptions, which commentRun reads once
 * parsing is done. The body and the inline flags are checked before a client is built, so a usage
 * mistake ends the run before anything is posted. ID, author, time and file are then taken from
 * the reply, while the printed body is the text that was sent.
 */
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
#include "cmdutil/json_output.h"
#include "cmdutil/text_input.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

// An empty path means a general comment, and position then stays out of the request. Position 0
// stands for "not given".
struct CommentOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string body;
  std::string bodyFile;
  std::string path;
  int position = 0;
  cmdutil::JsonOutput json;
};

// The diff position of an inline comment when the service sent a number.
int64_t positionNumber(const Json& p) {
  if (p.is_number_integer()) return p.get<int64_t>();
  if (p.is_number_float()) {
    double d = p.get<double>();
    // Converting a double outside the int64_t range is undefined, so NaN, infinities and
    // magnitudes from 9.2e18 up, just under 2^63, fall through to 0. A fraction is cut off: 12.7
    // gives 12.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  }
  return 0;
}

Status commentRun(CommentOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto body = cmdutil::resolveBody(*o.io, o.body, o.bodyFile);
  if (!body) return body.error();
  // Tested on the resolved text, so an empty result is refused whichever flag it came from.
  if (body->empty()) return Error::cli(ExitCode::Usage, "comment body is required. Use --body or --body-file flag");
  if (!o.path.empty()) {
    if (o.position == 0) return Error::cli(ExitCode::Usage, "--position is required when --path is specified for inline comments");
    if (o.position < 0) return Error::cli(ExitCode::Usage, "--position must be greater than 0");
  }
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  api::CreatePrCommentOptions req;
  req.body = *body;
  // Path and position travel as a pair; by now the position is known to be at least 1.
  if (!o.path.empty()) {
    req.path = o.path;
    req.position = o.position;
  }
  auto c = api::createPrComment(*t->client, t->repo, o.number, req);
  if (!c) return Error::wrap("failed to create comment", c.error());

  std::string id = api::formatApiId(c->id);
  std::string author = c->user ? c->user->login : std::string();
  std::string created = c->createdAt.isZero() ? std::string() : c->createdAt.format("2006-01-02 15:04:05");
  // Without a file in the reply the position is 0. The JSON drops the key for 0, whereas the text
  // form prints the 0 when a file came without a numeric position.
  int64_t position = c->diffFile.empty() ? 0 : positionNumber(c->diffPosition);
  if (o.json) {
    Json j = Json::object();
    j["id"] = id;
    // Built here from the requested number and the new ID; ID 45 gives a link ending in
    // #comment_45.
    j["url"] = prWebURL(t->repo, o.number) + "#comment_" + id;
    if (!author.empty()) j["author"] = author;
    if (!created.empty()) j["created_at"] = created;
    if (!c->diffFile.empty()) j["path"] = c->diffFile;
    if (position != 0) j["position"] = position;
    j["body"] = *body;
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  std::string text = fmt::format("{} Added comment to pull request #{}\n  ID: {}\n", cs.successIcon(), o.number, id);
  if (!author.empty()) text += fmt::format("  Author: {}\n", author);
  if (!created.empty()) text += fmt::format("  Created: {}\n", created);
  if (!c->diffFile.empty()) text += fmt::format("  File: {} (position {})\n", c->diffFile, position);
  text += fmt::format("  Body: {}\n", truncateBytes(*body, 100));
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
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  // cmd is a structured binding, which return does not move from by itself; without std::move the
  // unique_ptr would have to be copied, and that does not compile.
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
