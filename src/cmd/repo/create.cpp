/*
 * Creates a repository for the signed-in user or, when the name has the form "org/repo", for an
 * organization. newCmdCreate binds the name and flags to CreateOptions; createRun turns them into
 * one request and picks the API call by whether an organization was named. The result is printed
 * as JSON or as a short text with the address.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/repos.h"
#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::repo {
namespace {

struct CreateOptions : cmdutil::CommandOptions {
  std::string name;
  std::string description;
  bool isPublic = false;
  bool isPrivate = false;
  cmdutil::JsonOutput json;
};

Status createRun(CreateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  // isPublic matters to this check alone. The request carries just isPrivate, so giving neither
  // flag asks for the same as --public.
  if (o.isPublic && o.isPrivate) return Error::cli(ExitCode::Usage, "cannot use both --public and --private");

  api::CreateRepoOptions req;
  req.name = o.name;
  req.description = o.description;
  req.isPrivate = o.isPrivate;
  req.autoInit = true;
  // The first slash splits the name: "acme/tools" has it at index 4, giving org "acme" and name
  // "tools". Without a slash the whole name stays in req.name and org is empty.
  size_t slash = o.name.find('/');
  std::string org = slash == std::string::npos ? std::string() : o.name.substr(0, slash);
  if (slash != std::string::npos) {
    req.name = o.name.substr(slash + 1);
    // Both halves must have text. Without this check "/tools" would leave org empty and the choice
    // below would create the repository under the user's own account.
    if (org.empty() || req.name.empty())
      return Error::cli(ExitCode::Usage, fmt::format("invalid repository name format: {} (expected 'repo' or 'org/repo')", o.name));
  }
  auto created = org.empty() ? api::createRepo(**client, req) : api::createOrgRepo(**client, org, req);
  if (!created) return Error::wrap("failed to create repository", created.error());

  if (o.json) return cmdutil::printJSON(*o.io, o.json, *created);
  o.io->out().write(fmt::format("{} Created repository {}\n  {}\n", cs.successIcon(), created->fullName,
                                created->htmlUrl));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCreate(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "create <name>", "Create a new repository", createRun);
  cmd->longText = "Create a new Quarvel repository.";
  cmd->example =
      "  # Create a public repository\n"
      "  $ qv repo create my-project --public\n\n"
      "  # Create a private repository\n"
      "  $ qv repo create my-project --private\n\n"
      "  # Create one with a description\n"
      "  $ qv repo create my-project -d \"My new project\"\n\n"
      "  # Output as JSON\n"
      "  $ qv repo create my-project --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  fl.addString(&o->description, "description", 'd', "", "Description of the repository");
  fl.addBool(&o->isPublic, "public", 'p', false, "Make the repository public");
  fl.addBool(&o->isPrivate, "private", 'P', false, "Make the repository private");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  cmd->bindArg(&o->name);
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
