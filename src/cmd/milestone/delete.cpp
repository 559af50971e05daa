#include <fmt/format.h>

#include "api/milestones.h"
#include "cmd/milestone/milestone.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/errors.h"
#include "cmdutil/repo_helpers.h"
#include "term/color.h"

namespace qv::cmd::milestone {

Status deleteRun(DeleteOptions& o) {
  ColorScheme cs = ColorScheme::forStreams(*o.io);
  auto repo = cmdutil::parseRepo(o.repository);
  if (!repo) return repo.error();
  if (o.dryRun) {
    o.io->out().write(
        fmt::format("Dry run: would delete milestone #{} from {}/{}\n", o.number, repo->owner, repo->name));
    return {};
  }
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();

  auto current = qv::api::getMilestone(**client, repo->owner, repo->name, o.number);
  if (!current)
    return cmdutil::wrapNotFound(current.error(),
                                 fmt::format("milestone #{} not found in {}/{}", o.number, repo->owner, repo->name));
  std::string prompt = fmt::format("! This will delete milestone #{} {}\nType the milestone number to confirm: ",
                                   current->number, cs.bold(current->title));
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, std::to_string(o.number), prompt); !st) return st;
  if (Status st = qv::api::deleteMilestone(**client, repo->owner, repo->name, o.number); !st)
    return Error::wrap("failed to delete milestone", st.error());
  o.io->out().write(
      fmt::format("{} Deleted milestone #{} from {}/{}\n", cs.failureIcon(), o.number, repo->owner, repo->name));
  return {};
}

std::unique_ptr<cli::Command> newCmdDelete(Factory& f, RunOverride<DeleteOptions> runF) {
  auto opts = std::make_shared<DeleteOptions>();
  opts->io = f.io;
  opts->factory = &f;
  auto cmd = std::make_unique<cli::Command>("delete <number>", "Delete a milestone");
  cmd->longText =
      "Delete a milestone from a Quarvel repository.\n\n"
      "Non-interactive mode: Requires --yes to skip confirmation.";
  cmd->example =
      "  # Delete a milestone (asks for its number)\n"
      "  $ qv milestone delete 1 -R owner/repo\n\n"
      "  # Skip the confirmation\n"
      "  $ qv milestone delete 1 -R owner/repo --yes";
  cmd->args = cli::exactArgs(1);
  cmd->flags().addString(&opts->repository, "repo", 'R', "", "Repository (owner/repo)");
  cmd->flags().addBool(&opts->yes, "yes", 'y', false, "Skip confirmation");
  cmd->flags().addBool(&opts->dryRun, "dry-run", 0, false, "Preview the deletion without deleting the milestone");
  cmd->run = [opts, runF](cli::Command&, const cli::Args& args) -> Status {
    auto n = parseMilestoneNumber(args[0]);
    if (!n) return n.error();
    opts->number = *n;
    return runF ? runF(*opts) : deleteRun(*opts);
  };
  return cmd;
}

}  // namespace qv::cmd::milestone
