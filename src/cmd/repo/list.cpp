/*
 * Lists the repositories of the signed-in user, or of an organization given with --owner. listRun
 * settles the output form first, then makes one listing call and passes the result to
 * cmdutil::printList along with the empty-list message, the JSON document and a text printer.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/repos.h"
#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "core/strings.h"
#include "output/format.h"
#include "output/repo_list_printer.h"

namespace qv::cmd::repo {
namespace {

struct ListOptions : cmdutil::CommandOptions {
  int limit = 30;
  std::string visibility;
  std::string owner;
  cmdutil::ListOutputFlags output;
};

Status listRun(ListOptions& o) {
  // Resolved before the client is made, so output flags that cannot be resolved fail without a
  // request.
  auto out = cmdutil::resolveListOutput(o.output);
  if (!out) return out.error();
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();

  api::ListReposOptions q;
  q.visibility = o.visibility;
  // The limit is sent as the page size of the single listing call below.
  q.perPage = o.limit;
  // An owner of nothing but blanks counts as not given: "  " trims to empty and lists the user's
  // own repositories. The trimmed view points into o.owner, which must stay unchanged until the
  // call is done.
  std::string_view owner = strings::trimSpace(o.owner);
  auto repos = owner.empty() ? api::listUserRepos(**client, q) : api::listOrgRepos(**client, owner, q);
  if (!repos) return Error::wrap("failed to list repositories", repos.error());

  repos->markPresent();  // none at all is an empty list, not null
  return cmdutil::printList(
      *o.io, *out, repos->empty(), "No repositories found\n", cmdutil::jsonDocument(*repos),
      [&](OutStream& w) { return output::RepoListPrinter(out->format).print(w, *repos); });
}

}  // namespace

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "list", "List repositories", listRun);
  cmd->longText = "List repositories for the authenticated user or an organization.";
  cmd->example =
      "  # List your repositories\n"
      "  $ qv repo list\n\n"
      "  # List up to 50\n"
      "  $ qv repo list --limit 50\n\n"
      "  # Only public ones\n"
      "  $ qv repo list --visibility public\n\n"
      "  # As a table\n"
      "  $ qv repo list --format table\n\n"
      "  # Output as JSON\n"
      "  $ qv repo list --json";
  auto& fl = cmd->flags();
  fl.addInt(&o->limit, "limit", 'L', 30, "Maximum number of repos to list");
  fl.addString(&o->visibility, "visibility", 'v', "", "Filter by visibility (public/private)");
  cmdutil::setFlagEnum(*cmd, "visibility", {"public", "private"});
  fl.addString(&o->owner, "owner", 'o', "", "List repos for an organization");
  cmdutil::addListOutputFlags(*cmd, &o->output, cmdutil::kListJson | cmdutil::kListFormat);
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
