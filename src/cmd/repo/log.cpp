/*
 * Prints one page of a repository's commits, a line for each, or the same page as JSON. logRun
 * checks the paging numbers, fetches the commits with the optional file and branch filters, and
 * lets commitLine format each one.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/commits.h"
#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "core/utf8.h"

namespace qv::cmd::repo {
namespace {

struct LogOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string file;
  std::string branch;
  int limit = 30;
  int page = 1;
  cmdutil::JsonOutput json;
};

std::string commitLine(const api::RepositoryCommit& c) {
  std::string date = "unknown";
  std::string message;
  // The commit details may be absent, as may the author or the date inside them. The line is still
  // printed, with "unknown" for the date and, without details, an empty message.
  if (c.commit) {
    if (c.commit->author && !c.commit->author->date.isZero()) date = c.commit->author->date.format("2006-01-02");
    // Just the first line is kept: "Fix build\n\nDetails" has its newline at 9, leaving "Fix
    // build". With no newline, find returns npos and substr takes the whole message.
    message = c.commit->message.substr(0, c.commit->message.find('\n'));
  }
  return fmt::format("{}  {}  {}\n", utf8::cutBytes(c.sha, 8), date, message);
}

Status logRun(LogOptions& o) {
  // Both numbers are checked before a client is made, so 0 or a negative value fails without a
  // request.
  if (o.limit < 1) return Error::cli(ExitCode::Usage, "--limit must be greater than 0");
  if (o.page < 1) return Error::cli(ExitCode::Usage, "--page must be greater than 0");
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // The fields are filled by position, with page before limit. Both are ints, so swapping them
  // would still compile and would fetch the wrong page.
  api::ListCommitsOptions q{o.file, o.branch, o.page, o.limit};
  auto commits = api::listCommits(*t->client, t->repo, q);
  if (!commits) return Error::wrap("failed to list commits", commits.error());
  commits->markPresent();  // none at all is an empty list, not null
  // JSON comes ahead of the empty check, so a script never gets the "No commits found" text in its
  // place.
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *commits);
  if (commits->empty()) {
    o.io->out().write("No commits found\n");
    return {};
  }
  std::string text;
  for (const auto& c : *commits) text += commitLine(c);
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdLog(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "log", "List repository commits", logRun);
  cmd->longText = "List repository commits, optionally scoped to a file path and branch.";
  cmd->example =
      "  # Recent commits\n"
      "  $ qv repo log -R owner/repo\n\n"
      "  # Commits that touched a file on a branch\n"
      "  $ qv repo log -R owner/repo --file src/main.cpp --branch develop\n\n"
      "  # The same as JSON\n"
      "  $ qv repo log -R owner/repo --file src/main.cpp --branch develop --json";
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->file, "file", 0, "", "Filter commits that touched this file path");
  fl.addString(&o->branch, "branch", 'b', "", "Branch, tag, or commit SHA");
  fl.addInt(&o->limit, "limit", 'L', 30, "Maximum number of commits to list");
  fl.addInt(&o->page, "page", 0, 1, "Page number to fetch");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
