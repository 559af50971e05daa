/*
 * Changes fields of one issue, then checks that the requested assignees took effect. newCmdEdit
 * ties the flags and the number argument to an EditOptions, and editRun turns that into a single
 * update request. Input is settled first: the body text, the test for at least one edit, the
 * assignee IDs and, for a close or reopen, a confirmation. The update is sent only once those
 * steps have passed, and its reply supplies the number and link that are printed.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/confirm.h"
#include "term/color.h"

namespace qv::cmd::issue {
namespace {

// Zero and empty values stand for "not given", so `--milestone 0` or `--title ""` alone does not
// count as an edit. `yes` and `json` only steer the run and do not count either.
struct EditOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  std::string title;
  std::string body;
  std::string bodyFile;
  std::string state;
  std::vector<std::string> assignees;
  std::vector<std::string> labels;
  int milestone = 0;
  bool securityHole = false;
  bool yes = false;
  cmdutil::JsonOutput json;
};

Status editRun(EditOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // Resolved before the check below because the text may come from a file or stdin; an empty
  // result then counts as no body edit.
  auto body = resolveBody(*o.io, o.body, o.bodyFile);
  if (!body) return body.error();
  if (o.title.empty() && body->empty() && o.state.empty() && o.assignees.empty() && o.labels.empty() &&
      o.milestone == 0 && !o.securityHole)
    return Error::cli(ExitCode::Usage,
                      "at least one edit option is required (e.g., --title, --body, --body-file, --state, "
                      "--assignee, --label, --milestone, --security-hole)");

  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  // Stays empty without --assignee. Names are resolved ahead of the prompt, so one that fails to
  // resolve ends the run before the user is asked to confirm anything.
  std::vector<std::string> ids;
  if (!o.assignees.empty()) {
    auto resolved = api::resolveUserIDs(*t->client, o.assignees);
    if (!resolved) return Error::wrap("failed to resolve assignees", resolved.error());
    ids = *resolved;
  }

  // "closed" and "close" both end up as "close", so either spelling gets the prompt and sends the
  // same word. With `--state closed` on issue 7 the word to type is `close`.
  std::string state = o.state == "closed" ? "close" : o.state;
  if (state == "close" || state == "reopen") {
    std::string prompt = fmt::format("This will {} issue #{}. Type '{}' to confirm: ", state, o.number, state);
    if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, state, prompt); !st) return st;
  }

  api::UpdateIssueOptions req;
  req.title = o.title;
  req.body = *body;
  req.state = state;
  req.assigneeIds = ids;
  req.labels = o.labels;
  req.milestone = o.milestone;
  // The request takes text here: the flag gives "true", its absence an empty string, and "false"
  // is never sent.
  req.securityHole = o.securityHole ? "true" : "";
  auto updated = api::updateIssue(*t->client, t->repo, o.number, req);
  if (!updated) return Error::wrap("failed to update issue", updated.error());

  // Holds references to `updated`, `ids` and `t`, so it must run inside this function. The two
  // output forms call it at different points.
  auto check = [&]() {
    return ensureAssigneesApplied(*t->client, t->repo, o.number, std::to_string(o.number),
                                  updated->htmlUrl, ids, "updated");
  };
  // For JSON the check runs first, so a failed check returns its error and no document is printed.
  if (o.json) {
    if (Status st = check(); !st) return st;
    return cmdutil::printJSON(*o.io, o.json, *updated);
  }
  // Text output reports the update before the check: the change is already made, and the user
  // still gets the link if the check then returns an error.
  o.io->out().write(fmt::format("{} Updated issue #{} in {}/{}\n  {}\n", cs.successIcon(), updated->number,
                                t->repo.owner, t->repo.name, updated->htmlUrl));
  return check();
}

}  // namespace

std::unique_ptr<cli::Command> newCmdEdit(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "edit <number>", "Edit an issue", editRun);
  cmd->longText =
      "Edit an existing issue in a Quarvel repository.\n\n"
      "You can update the title, body, state, assignees, labels, milestone, and visibility.";
  cmd->example =
      "  # Change the title\n"
      "  $ qv issue edit 123 -R owner/repo --title \"New title\"\n\n"
      "  # Change the body\n"
      "  $ qv issue edit 123 -R owner/repo --body \"New description\"\n\n"
      "  # Close the issue\n"
      "  $ qv issue edit 123 -R owner/repo --state close\n\n"
      "  # Reopen the issue\n"
      "  $ qv issue edit 123 -R owner/repo --state reopen\n\n"
      "  # Set assignees\n"
      "  $ qv issue edit 123 -R owner/repo --assignee user1 --assignee user2\n\n"
      "  # Set labels\n"
      "  $ qv issue edit 123 -R owner/repo --label bug,enhancement\n\n"
      "  # Set the milestone\n"
      "  $ qv issue edit 123 -R owner/repo --milestone 5\n\n"
      "  # Mark as private\n"
      "  $ qv issue edit 123 -R owner/repo --security-hole\n\n"
      "  # Combine several edits\n"
      "  $ qv issue edit 123 -R owner/repo --title \"New title\" --label bug --assignee user1\n\n"
      "  # Output the updated issue as JSON\n"
      "  $ qv issue edit 123 -R owner/repo --title \"New title\" --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addString(&opts->title, "title", 't', "", "New title");
  fl.addString(&opts->body, "body", 'b', "", "New body/description");
  fl.addString(&opts->bodyFile, "body-file", 'F', "", "Read body from file (use - for stdin)");
  fl.addString(&opts->state, "state", 's', "", "State: open, closed, reopen, close");
  cmd->setFlagEnum("state", {"open", "closed", "reopen", "close"});
  fl.addStringSlice(&opts->assignees, "assignee", 'a', {}, "Assignees (comma-separated)");
  fl.addStringSlice(&opts->labels, "label", 'l', {}, "Labels (comma-separated)");
  fl.addInt(&opts->milestone, "milestone", 'm', 0, "Milestone number");
  fl.addBool(&opts->securityHole, "security-hole", 0, false, "Mark as private issue");
  fl.addBool(&opts->yes, "yes", 'y', false, "Skip confirmation for state changes");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid issue number");
  // `cmd` is a structured binding, which a return statement does not move implicitly, so the move
  // has to be spelled out for a unique_ptr.
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
