/*
 * Deletes a label after the user has typed its name, or only reports what would be deleted.
 * newCmdDelete binds the flags and the name to a DeleteOptions for deleteRun. A dry run needs just
 * the parsed repository and returns early; a real run goes on to get a client, confirm, delete and
 * report. Both outcomes share deleteResult for their JSON.
 */
#include <fmt/format.h>

#include "api/labels.h"
#include "cmd/label/label.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/repo_target.h"
#include "cmdutil/confirm.h"
#include "term/color.h"

namespace qv::cmd::label {
namespace {

struct DeleteOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string name;
  bool yes = false;
  bool dryRun = false;
  cmdutil::JsonOutput json;
};

// The name is the one typed by the user, since deleteLabel hands back only a status. The action,
// "dry_run" or "deleted", is what tells the two results apart.
Json deleteResult(const DeleteOptions& o, const Repo& repo, const char* action) {
  Json j = Json::object();
  j["name"] = o.name;
  j["owner"] = repo.owner;
  j["repo"] = repo.name;
  j["action"] = action;
  return j;
}

Status deleteRun(DeleteOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto repo = cmdutil::parseRepo(o.repository);
  if (!repo) return repo.error();
  // Returns before a client is created or a prompt shown, so a preview needs no login and --yes
  // makes no difference to it. It does not look the label up, so it says nothing about whether the
  // label exists.
  if (o.dryRun) {
    if (o.json) return cmdutil::printJSON(*o.io, o.json, deleteResult(o, *repo, "dry_run"));
    o.io->out().write(fmt::format("Dry run: would delete label {} from {}/{}\n", o.name, repo->owner, repo->name));
    return {};
  }
  // Obtained before the prompt, so nobody types a confirmation only to learn that there is no
  // client.
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();

  std::string prompt = fmt::format("! This will delete label {}\nType the label name to confirm: ", cs.bold(o.name));
  // The prompt shows the name in bold, but the answer is compared with the plain o.name, free of
  // styling.
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, o.name, prompt); !st) return st;
  if (Status st = qv::api::deleteLabel(**client, *repo, o.name); !st)
    return Error::wrap("failed to delete label", st.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, deleteResult(o, *repo, "deleted"));
  o.io->out().write(
      fmt::format("{} Deleted label {} from {}/{}\n", cs.failureIcon(), o.name, repo->owner, repo->name));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdDelete(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "delete <name>", "Delete a label", deleteRun);
  cmd->longText =
      "Delete a label from a Quarvel repository.\n\n"
      "Non-interactive mode: Requires --yes to skip confirmation.";
  cmd->example =
      "  # Delete a label (asks for the name)\n"
      "  $ qv label delete old-label -R owner/repo\n\n"
      "  # Skip the confirmation\n"
      "  $ qv label delete old-label -R owner/repo --yes\n\n"
      "  # Skip the confirmation and output as JSON\n"
      "  $ qv label delete old-label -R owner/repo --yes --json";
  cmd->args = cli::exactArgs(1);
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addBool(&opts->yes, "yes", 'y', false, "Skip confirmation");
  cmd->flags().addBool(&opts->dryRun, "dry-run", 0, false, "Preview the deletion without deleting the label");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindArg(&opts->name);
  return std::move(cmd);
}

}  // namespace qv::cmd::label
