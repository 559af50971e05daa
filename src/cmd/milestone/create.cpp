#include <fmt/format.h>

#include "api/milestones.h"
#include "cmd/milestone/milestone.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/repo_helpers.h"
#include "term/color.h"

namespace qv::cmd::milestone {

Status createRun(CreateOptions& o) {
  ColorScheme cs = ColorScheme::forStreams(*o.io);
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  auto repo = cmdutil::parseRepo(o.repository);
  if (!repo) return repo.error();

  std::string due = o.dueDate;
  if (due.empty()) due = localDatePlusDays(30);
  else if (!isValidDueDate(due)) return Error::cli(2, "invalid due date format, use YYYY-MM-DD");

  qv::api::CreateMilestoneOptions req;
  req.title = o.title;
  req.description = o.description;
  req.dueOn = due;
  auto made = qv::api::createMilestone(**client, repo->owner, repo->name, req);
  if (!made) return Error::wrap("failed to create milestone", made.error());
  if (o.json) return cmdutil::writeJSON(o.io->out(), made->toJson());
  o.io->out().write(fmt::format("{} Created milestone #{} {} in {}/{}\n", cs.successIcon(), made->number,
                                cs.bold(made->title), repo->owner, repo->name));
  return {};
}

std::unique_ptr<cli::Command> newCmdCreate(Factory& f, RunOverride<CreateOptions> runF) {
  auto opts = std::make_shared<CreateOptions>();
  opts->io = f.io;
  opts->factory = &f;
  auto cmd = std::make_unique<cli::Command>("create <title>", "Create a milestone");
  cmd->longText = "Create a new milestone in a Quarvel repository.";
  cmd->example =
      "  # Create a milestone (due date defaults to 30 days from now)\n"
      "  $ qv milestone create \"v1.0\" -R owner/repo\n\n"
      "  # Create a milestone with a due date\n"
      "  $ qv milestone create \"v1.0\" --due-date \"2024-12-31\" -R owner/repo\n\n"
      "  # Create a milestone with a description and a due date\n"
      "  $ qv milestone create \"v2.0\" --description \"Major release\" --due-date \"2025-06-30\" -R owner/repo\n\n"
      "  # Output as JSON\n"
      "  $ qv milestone create \"v1.0\" -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  cmd->flags().addString(&opts->repository, "repo", 'R', "", "Repository (owner/repo)");
  cmd->flags().addString(&opts->description, "description", 'd', "", "Description");
  cmd->flags().addString(&opts->dueDate, "due-date", 'D', "", "Due date (YYYY-MM-DD)");
  cmdutil::addJSONFlag(*cmd, &opts->json);
  cmd->run = [opts, runF](cli::Command&, const cli::Args& args) {
    opts->title = args[0];
    return runF ? runF(*opts) : createRun(*opts);
  };
  return cmd;
}

}  // namespace qv::cmd::milestone
