/*
 * Creates a milestone in a repository. newCmdCreate binds the title argument and the flags to a
 * CreateOptions; createRun resolves the repository and client, settles the due date, sends the
 * request and prints what the service returned. A milestone made here is always sent with a due
 * date, either the given one or one 30 days ahead.
 */
#include <fmt/format.h>

#include "api/milestones.h"
#include "cmd/milestone/milestone.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::milestone {
namespace {

struct CreateOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string title;
  std::string description;
  std::string dueDate;
  cmdutil::JsonOutput json;
};

Status createRun(CreateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();

  // Works on a copy, so the option keeps what the user typed. Only a typed date needs the check,
  // as localDatePlusDays already yields YYYY-MM-DD: on 2025-01-15 the default is 2025-02-14.
  std::string due = o.dueDate;
  if (due.empty()) due = localDatePlusDays(30);
  else if (!isValidDueDate(due)) return Error::cli(ExitCode::Usage, "invalid due date format, use YYYY-MM-DD");

  qv::api::CreateMilestoneOptions req;
  req.title = o.title;
  req.description = o.description;
  req.dueOn = due;
  auto made = qv::api::createMilestone(*t->client, t->repo, req);
  if (!made) return Error::wrap("failed to create milestone", made.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *made);
  // Number and title come from the reply; the number did not exist before the request.
  o.io->out().write(fmt::format("{} Created milestone #{} {} in {}/{}\n", cs.successIcon(), made->number,
                                cs.bold(made->title), t->repo.owner, t->repo.name));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCreate(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "create <title>", "Create a milestone", createRun);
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
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addString(&opts->description, "description", 'd', "", "Description");
  // The empty default stands for "not given", so an explicit --due-date "" also gets the date 30
  // days ahead.
  cmd->flags().addString(&opts->dueDate, "due-date", 'D', "", "Due date (YYYY-MM-DD)");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindArg(&opts->title);
  return std::move(cmd);
}

}  // namespace qv::cmd::milestone
