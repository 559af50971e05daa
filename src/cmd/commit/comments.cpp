#include <fmt/format.h>

#include <algorithm>

#include "api/client.h"
#include "api/commits.h"
#include "api/records/api_id.h"
#include "cmd/commit/commit.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/errors.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "core/utf8.h"
#include "term/color.h"

namespace qv::cmd::commit {
namespace {

struct CreateOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string sha;
  std::string body;
};

struct EditOptions : cmdutil::CommandOptions {
  std::string repository;
  // Kept as typed and handed to the API call without being parsed here.
  std::string id;
  std::string body;
};

struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  int page = 1;
  int perPage = 20;
  std::string order;
  cmdutil::JsonOutput json;
};

struct ListBySHAOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string sha;
  int page = 1;
  int perPage = 20;
  cmdutil::JsonOutput json;
};

struct CommentViewOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string id;
  cmdutil::JsonOutput json;
};

// The reply may carry no user; the listings then print this placeholder so that the line keeps its
// shape.
std::string loginOf(const api::CommitComment& c) { return c.user ? c.user->login : "unknown"; }

// Width of the widest "#<id>" of a page.
size_t idColumnWidth(const api::List<api::CommitComment>& comments) {
  // Ids 7 and 1234 measure 2 and 5 with the "#", so the column is 5 wide. The result is 0 for an
  // empty page, though both listings return before that case.
  size_t w = 0;
  for (const auto& c : comments) w = std::max(w, utf8::length("#" + api::formatApiId(c.id)));
  return w;
}

// Pads by utf8::length, the measure idColumnWidth uses, so the two agree: "#7" at width 5 gains
// three spaces. Longer text is returned whole; without that test the unsigned subtraction would
// wrap round to a huge count.
std::string padRight(const std::string& s, size_t width) {
  size_t len = utf8::length(s);
  return len >= width ? s : s + std::string(width - len, ' ');
}

// None at all is an empty list, not null.
Status writeList(IOStreams& io, const cmdutil::JsonOutput& how, api::List<api::CommitComment>& comments) {
  comments.markPresent();
  return cmdutil::printJSON(io, how, comments);
}

Status createRun(CreateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto c = api::createCommitComment(*t->client, t->repo, o.sha, o.body);
  if (!c) return Error::wrap("failed to create comment", c.error());
  // The number comes from the reply, since the id does not exist until the comment has been
  // created.
  o.io->out().write(fmt::format("{} Created comment #{}\n", cs.successIcon(), api::formatApiId(c->id)));
  return {};
}

Status editRun(EditOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto c = api::updateCommitComment(*t->client, t->repo, o.id, o.body);
  if (!c) return Error::wrap("failed to update comment", c.error());
  // Shows the id of the returned comment rather than the text typed in o.id.
  o.io->out().write(fmt::format("{} Updated comment #{}\n", cs.successIcon(), api::formatApiId(c->id)));
  return {};
}

Status commentViewRun(CommentViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto c = api::getCommitComment(*t->client, t->repo, o.id);
  if (!c)
    return cmdutil::wrapNotFound(c.error(), fmt::format("commit comment {} not found in {}/{}", o.id, t->repo.owner,
                                                        t->repo.name));
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *c);
  std::string s = fmt::format("\n{} #{}\n", cs.bold("Comment:"), api::formatApiId(c->id));
  if (c->user) s += fmt::format("{} {}\n", cs.bold("Author:"), c->user->login);
  s += fmt::format("{} {}\n\n{}\n\n", cs.bold("Created:"), c->createdAt, c->body);
  o.io->out().write(s);
  return {};
}

Status listRun(ListOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  if (o.page < 1) return Error::cli(ExitCode::Usage, "--page must be greater than 0");
  if (o.perPage < 1) return Error::cli(ExitCode::Usage, "--per-page must be greater than 0");
  if (o.perPage > 100) return Error::cli(ExitCode::Usage, "--per-page must not exceed 100");
  api::ListCommitCommentsOptions q{o.page, o.perPage, o.order};
  auto comments = api::listCommitComments(*t->client, t->repo, &q);
  if (!comments) return Error::wrap("failed to list comments", comments.error());
  if (o.json) return writeList(*o.io, o.json, *comments);
  if (comments->empty()) {
    o.io->out().write("No comments found.\n");
    return {};
  }
  size_t width = idColumnWidth(*comments);
  std::string s = "\n";
  for (const auto& c : *comments) {
    std::string body = c.body.size() > 50 ? std::string(utf8::cutBytes(c.body, 47)) + "..." : c.body;
    s += fmt::format("{}  {}  {}\n", padRight("#" + api::formatApiId(c.id), width), cs.bold(loginOf(c)), body);
  }
  o.io->out().write(s + "\n");
  return {};
}

Status listBySHARun(ListBySHAOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  api::ListCommitCommentsOptions q{o.page, o.perPage, {}};
  auto comments = api::listCommentsForCommit(*t->client, t->repo, o.sha, &q);
  if (!comments) return Error::wrap("failed to list comments", comments.error());
  if (o.json) return writeList(*o.io, o.json, *comments);
  if (comments->empty()) {
    o.io->out().write(fmt::format("No comments found for commit {}.\n", o.sha));
    return {};
  }
  size_t width = idColumnWidth(*comments);
  std::string s = fmt::format("\nComments for commit {}:\n\n", o.sha);
  for (const auto& c : *comments)
    s += fmt::format("{}  {} at {}\n  {}\n\n", padRight("#" + api::formatApiId(c.id), width), cs.bold(loginOf(c)),
                     c.createdAt, c.body);
  o.io->out().write(s);
  return {};
}

// Shared by both listings so that their flags stay alike. The defaults 1 and 20 repeat the
// initialisers in ListOptions and ListBySHAOptions; change them together.
void addPagingFlags(cli::Command& cmd, int* page, int* perPage) {
  cmd.flags().addInt(page, "page", 'p', 1, "Page number");
  cmd.flags().addInt(perPage, "per-page", 'P', 20, "Results per page (max 100)");
}

std::unique_ptr<cli::Command> newCmdCreate(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "create <sha>", "Create a comment on a commit", createRun);
  cmd->longText = "Create a comment on a commit in a Quarvel repository.";
  cmd->example = "  $ qv commit comments create abc123 --body \"Nice work!\" -R owner/repo";
  cmd->args = cli::exactArgs(1);
  // exactArgs(1) above leaves exactly one positional argument to bind, the commit's sha.
  cmd->bindArg(&o->sha);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addString(&o->body, "body", 'b', "", "Comment body (required)");
  // Refers to the flag by name, so the string must match the one registered on the line above.
  cmd->markFlagRequired("body");
  return std::move(cmd);
}

std::unique_ptr<cli::Command> newCmdCommentView(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "view <id>", "View a commit comment", commentViewRun);
  cmd->longText = "View a specific commit comment.";
  cmd->example =
      "  $ qv commit comments view 123 -R owner/repo\n"
      "  $ qv commit comments view 123 -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->id);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

std::unique_ptr<cli::Command> newCmdEdit(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "edit <id>", "Edit a commit comment", editRun);
  cmd->longText = "Edit a commit comment.";
  cmd->example = "  $ qv commit comments edit 123 --body \"Updated text\" -R owner/repo";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->id);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addString(&o->body, "body", 'b', "", "New comment body (required)");
  cmd->markFlagRequired("body");
  return std::move(cmd);
}

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "list", "List commit comments", listRun);
  cmd->longText = "List all commit comments in a repository.";
  cmd->example =
      "  $ qv commit comments list -R owner/repo\n"
      "  $ qv commit comments list -R owner/repo --page 1 --per-page 50\n"
      "  $ qv commit comments list -R owner/repo --json";
  cmdutil::addRepoFlag(*cmd, &o->repository);
  addPagingFlags(*cmd, &o->page, &o->perPage);
  cmd->flags().addString(&o->order, "order", 0, "", "Sort order: asc or desc");
  cmdutil::setFlagEnum(*cmd, "order", {"asc", "desc"});
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

std::unique_ptr<cli::Command> newCmdListBySHA(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "list-by-sha <sha>", "List comments for a specific commit", listBySHARun);
  cmd->longText = "List comments for a specific commit in a Quarvel repository.";
  cmd->example =
      "  $ qv commit comments list-by-sha abc123 -R owner/repo\n"
      "  $ qv commit comments list-by-sha abc123 -R owner/repo --page 1 --per-page 50\n"
      "  $ qv commit comments list-by-sha abc123 -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->sha);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  addPagingFlags(*cmd, &o->page, &o->perPage);
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace

// Returns the group command. Here cmd is a plain local variable, so the return at the end moves it
// without std::move, unlike in the subcommand constructors.
std::unique_ptr<cli::Command> newCmdComments(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("comments <command>", "Manage commit comments");
  cmd->longText = "Manage comments on commits in a Quarvel repository.";
  cmd->example =
      "  $ qv commit comments create abc123 --body \"Comment text\" -R owner/repo\n"
      "  $ qv commit comments list-by-sha abc123 -R owner/repo\n"
      "  $ qv commit comments view 123 -R owner/repo";
  // The lambda keeps a reference to f and may run after this function has returned, so the factory
  // must outlive the command.
  cmd->addLazily([&f](cli::Command& self) {
    self.add(newCmdCreate(f));
    self.add(newCmdCommentView(f));
    self.add(newCmdEdit(f));
    self.add(newCmdList(f));
    self.add(newCmdListBySHA(f));
  });
  return cmd;
}

}  // namespace qv::cmd::commit
