/*
 * Deletes one milestone by number after the user has confirmed it, or only says what would be
 * deleted. newCmdDelete binds the argument and flags to a DeleteOptions, and deleteRun works
 * through them in a fixed order: parse the repository, leave early on a dry run, build the client,
 * fetch the milestone, confirm, delete. A failing step returns its error at once, so a failure
 * before the delete call leaves the milestone in place.
 */
#include <fmt/format.h>

#include "api/milestones.h"
#include "cmd/milestone/milestone.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/errors.h"
#include "cmdutil/repo_target.h"
#include "cmdutil/confirm.h"
#include "term/color.h"

namespace qv::cmd::milestone {
namespace {

struct DeleteOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  bool yes = false;
  bool dryRun = false;
};

Status deleteRun(DeleteOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto repo = cmdutil::parseRepo(o.repository);
  if (!repo) return repo.error();
  // The dry run needs just the parsed repository, so it ends before a client is built. It prints
  // the number as given and does not look up whether such a milestone exists.
  if (o.dryRun) {
    o.io->out().write(
        fmt::format("Dry run: would delete milestone #{} from {}/{}\n", o.number, repo->owner, repo->name));
    return {};
  }
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();

  // Fetched before asking, so that the prompt can show the title and a wrong number ends here
  // rather than after a confirmation.
  auto current = qv::api::getMilestone(**client, *repo, o.number);
  if (!current)
    return cmdutil::wrapNotFound(current.error(),
                                 fmt::format("milestone #{} not found in {}/{}", o.number, repo->owner, repo->name));
  std::string prompt = fmt::format("! This will delete milestone #{} {}\nType the milestone number to confirm: ",
                                   current->number, cs.bold(current->title));
  // The expected answer is the number in decimal: deleting milestone 7 takes a typed 7. This has
  // to stay ahead of the delete call.
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, std::to_string(o.number), prompt); !st) return st;
  if (Status st = qv::api::deleteMilestone(**client, *repo, o.number); !st)
    return Error::wrap("failed to delete milestone", st.error());
  o.io->out().write(
      fmt::format("{} Deleted milestone #{} from {}/{}\n", cs.failureIcon(), o.number, repo->owner, repo->name));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdDelete(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "delete <number>", "Delete a milestone", deleteRun);
  cmd->longText =
      "Delete a milestone from a Quarvel repository.\n\n"
      "Non-interactive mode: Requires --yes to skip confirmation.";
  cmd->example =
      "  # Delete a milestone (asks for its number)\n"
      "  $ qv milestone delete 1 -R owner/repo\n\n"
      "  # Skip the confirmation\n"
      "  $ qv milestone delete 1 -R owner/repo --yes";
  cmd->args = cli::exactArgs(1);
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addBool(&opts->yes, "yes", 'y', false, "Skip confirmation");
  cmd->flags().addBool(&opts->dryRun, "dry-run", 0, false, "Preview the deletion without deleting the milestone");
  cmd->bindIntArg(&opts->number, "invalid milestone number");
  return std::move(cmd);
}

}  // namespace qv::cmd::milestone
