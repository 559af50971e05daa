/*
 * Deletes a repository after a confirmation, or with --dry-run just says what would go. deleteRun
 * works in a fixed order: parse the name, leave early on a dry run, get a client, confirm, delete,
 * report. Each step returns on failure, so the delete call is reached only when the ones before it
 * succeeded.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/repos.h"
#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/repo_target.h"
#include "cmdutil/confirm.h"
#include "term/color.h"

namespace qv::cmd::repo {
namespace {

struct DeleteOptions : cmdutil::CommandOptions {
  std::string repository;
  bool yes = false;
  bool dryRun = false;
  cmdutil::JsonOutput json;
};

// The record for --json in both outcomes; action is "dry_run" or "deleted", so a script can tell a
// preview from a real deletion.
Json deleteResult(const std::string& repository, std::string_view action) {
  Json j = Json::object();
  j["repository"] = repository;
  j["action"] = action;
  return j;
}

Status deleteRun(DeleteOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto repo = cmdutil::parseRepo(o.repository);
  if (!repo) return repo.error();
  // This stands before the client is made, so a preview needs no sign-in and does not ask the
  // service whether the repository exists. A name that cannot be parsed has already failed above.
  if (o.dryRun) {
    if (o.json) return cmdutil::printJSON(*o.io, o.json, deleteResult(o.repository, "dry_run"));
    o.io->out().write(fmt::format("Dry run: would delete repository {}\n", o.repository));
    return {};
  }
  // Getting the client before the prompt means a sign-in problem shows up before the user is asked
  // to type anything.
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  std::string prompt = fmt::format("! This will delete {} permanently.\nType the repository name to confirm: ",
                                   cs.bold(o.repository));
  // The text to match is repo->name, while the prompt shows the argument as it was given. This
  // must stay ahead of deleteRepo, which cannot be taken back.
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, repo->name, prompt); !st) return st;
  if (Status st = api::deleteRepo(**client, *repo); !st) return Error::wrap("failed to delete repository", st.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, deleteResult(o.repository, "deleted"));
  o.io->out().write(fmt::format("{} Deleted repository {}\n", cs.failureIcon(), o.repository));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdDelete(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "delete <repository>", "Delete a repository", deleteRun);
  cmd->longText =
      "Delete a Quarvel repository.\n\n"
      "This cannot be undone: the repository and everything in it are gone for good.\n"
      "Without a terminal to confirm on, --yes is required.";
  cmd->example =
      "  # Delete after typing the repository name\n"
      "  $ qv repo delete owner/repo\n\n"
      "  # Delete without the prompt\n"
      "  $ qv repo delete owner/repo --yes\n\n"
      "  # Delete and report as JSON\n"
      "  $ qv repo delete owner/repo --yes --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  fl.addBool(&o->yes, "yes", 'y', false, "Skip confirmation prompt");
  fl.addBool(&o->dryRun, "dry-run", 0, false, "Preview the deletion without deleting the repository");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  cmd->bindArg(&o->repository);
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
