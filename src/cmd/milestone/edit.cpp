/*
 * Changes an existing milestone. newCmdEdit binds the number and the flags to an EditOptions;
 * editRun loads a description file if one is named, checks the options, confirms a closing and
 * only then creates a client. Unless both title and due date were given, it reads the current
 * milestone to complete the request before sending the update. An empty string means "not given"
 * from the flags through to the request.
 */
#include <fmt/format.h>

#include "api/milestones.h"
#include "cmd/milestone/milestone.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/confirm.h"
#include "term/color.h"
#include "text/user_text.h"

namespace qv::cmd::milestone {
namespace {

// For the text options, empty means the flag was not used. It follows that passing an empty value,
// such as --description "", counts as no change and does not clear the field.
struct EditOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string title;
  std::string description;
  std::string descriptionFile;
  std::string state;
  std::string dueDate;
  bool yes = false;
  cmdutil::JsonOutput json;
};

Status editRun(EditOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // Read before the options are checked, so that the file's text counts as an edit. It replaces
  // any --description value. An empty file leaves the description empty, and if no other option is
  // set the run ends in the usage error below.
  if (!o.descriptionFile.empty()) {
    auto text = text::readTextFile(o.descriptionFile);
    if (!text) return Error::wrap("failed to read description file", text.error());
    o.description = *text;
  }
  if (o.title.empty() && o.description.empty() && o.state.empty() && o.dueDate.empty())
    return Error::cli(ExitCode::Usage,
                      "at least one edit option is required (e.g., --title, --description, --description-file, "
                      "--state, --due-date)");
  // The comparison is exact, so "Closed" is refused. The accepted words match those given to
  // setFlagEnum in newCmdEdit; a new state has to be added in both places.
  if (!o.state.empty() && o.state != "open" && o.state != "closed")
    return Error::cli(ExitCode::Usage, fmt::format("invalid state value '{}': must be 'open' or 'closed'", o.state));
  if (!o.dueDate.empty() && !isValidDueDate(o.dueDate))
    return Error::cli(ExitCode::Usage, fmt::format("invalid due date format '{}': use YYYY-MM-DD", o.dueDate));
  // Only closing asks for confirmation; reopening and other edits go straight on. The current
  // state has not been fetched yet, so the question also comes up for a milestone that is already
  // closed. Declining ends the run before a request is made.
  if (o.state == "closed") {
    std::string prompt = fmt::format("This will close milestone #{}. Type 'closed' to confirm: ", o.number);
    if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, "closed", prompt); !st) return st;
  }

  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  qv::api::UpdateMilestoneOptions req;
  req.title = o.title;
  req.description = o.description;
  req.state = o.state;
  req.dueOn = o.dueDate;
  // Without both title and due date the request is filled up with the
  // current values, so the update leaves the untouched members as they are.
  if (o.title.empty() || o.dueDate.empty()) {
    // The update is not sent if this read fails, because the missing fields could not be filled
    // in.
    auto current = qv::api::getMilestone(*t->client, t->repo, o.number);
    if (!current) return Error::wrap("failed to fetch current milestone", current.error());
    // Values from the options win; only empty fields are taken from the current milestone. With
    // --title "v1.1" and a current due date of 2025-03-31, the request carries the new title and
    // the old date.
    auto fill = [](std::string& field, const std::string& value) {
      if (field.empty() && !value.empty()) field = value;
    };
    fill(req.title, current->title);
    fill(req.description, current->description);
    fill(req.dueOn, current->dueOn);
    // Can put "closed" into the request without a prompt, but only when the milestone is closed
    // already, so nothing new is being closed.
    fill(req.state, current->state);
  }
  auto updated = qv::api::updateMilestone(*t->client, t->repo, o.number, req);
  if (!updated) return Error::wrap("failed to update milestone", updated.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *updated);
  o.io->out().write(fmt::format("{} Updated milestone #{} in {}/{}\n", cs.successIcon(), updated->number,
                                t->repo.owner, t->repo.name));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdEdit(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "edit <number>", "Edit a milestone", editRun);
  cmd->longText =
      "Edit an existing milestone in a Quarvel repository.\n\n"
      "You can update the title, description, state, and due date.";
  cmd->example =
      "  # Change the title\n"
      "  $ qv milestone edit 1 --title \"v1.0 Final\"\n\n"
      "  # Change the description\n"
      "  $ qv milestone edit 1 --description \"Bug fixes and polish\"\n\n"
      "  # Read the description from a file\n"
      "  $ qv milestone edit 1 --description-file milestone-desc.md\n\n"
      "  # Close a milestone\n"
      "  $ qv milestone edit 1 --state closed\n\n"
      "  # Reopen a milestone\n"
      "  $ qv milestone edit 1 --state open\n\n"
      "  # Change the due date\n"
      "  $ qv milestone edit 1 --due-date \"2025-03-31\"\n\n"
      "  # Output as JSON\n"
      "  $ qv milestone edit 1 --title \"v1.1\" --json\n\n"
      "  # Several changes at once\n"
      "  $ qv milestone edit 1 --title \"v1.1\" --due-date \"2025-04-30\" --state closed --yes -R owner/repo";
  cmd->args = cli::exactArgs(1);
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addString(&opts->title, "title", 't', "", "New milestone title");
  cmd->flags().addString(&opts->description, "description", 'd', "", "New description");
  cmd->flags().addString(&opts->descriptionFile, "description-file", 'F', "", "Read description from file");
  cmd->flags().addString(&opts->state, "state", 's', "", "Milestone state (open/closed)");
  cmdutil::setFlagEnum(*cmd, "state", {"open", "closed"});
  cmd->flags().addString(&opts->dueDate, "due-date", 'D', "", "Due date (YYYY-MM-DD)");
  // Matters only together with --state closed, the one case in which editRun asks.
  cmd->flags().addBool(&opts->yes, "yes", 'y', false, "Skip confirmation for state changes");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid milestone number");
  return std::move(cmd);
}

}  // namespace qv::cmd::milestone
