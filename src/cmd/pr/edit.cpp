/*
 * Changes chosen fields of a pull request and reports the result. editRun copies the flags into an
 * update request, refuses to send one that would change nothing, and prints the pull request that
 * comes back. Since the flags have no separate "was given" mark, an empty string, an empty list or
 * a 0 milestone is what tells the code to leave a field alone.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"
#include "text/user_text.h"

namespace qv::cmd::pr {
namespace {

// draft and closeRelatedIssue are strings to allow three states: empty for untouched, "true" and
// "false". A bool could not tell the first from the last.
struct EditOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string title;
  std::string body;
  std::string bodyFile;
  std::string base;
  std::string draft;
  std::vector<std::string> labels;
  int milestone = 0;
  std::string closeRelatedIssue;
  cmdutil::JsonOutput json;
};

Status editRun(EditOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  api::UpdatePullRequestOptions upd;
  upd.title = o.title;
  // An empty --body is the same as none here, so it does not count as an edit.
  upd.body = o.body;
  if (!o.bodyFile.empty()) {
    // The file wins over --body; "-" is a file name here, and the text is sent as written.
    auto text = text::readTextFile(o.bodyFile);
    // A file that cannot be read ends the run before the update is sent, so no other field is
    // changed either.
    if (!text) return Error::wrap("failed to read body file", text.error());
    upd.body = *text;
  }
  upd.base = o.base;
  // Any word but "true" means false: these flags are words so that absent differs from false.
  if (!o.draft.empty()) upd.draft = o.draft == "true";
  upd.labels = o.labels;
  // Zero and negative numbers are dropped without an error; if no other flag was given, the check
  // below then reports that nothing was specified.
  if (o.milestone > 0) upd.milestoneNumber = o.milestone;
  if (!o.closeRelatedIssue.empty()) upd.closeRelatedIssue = o.closeRelatedIssue == "true";

  // The body file is tested by its name, not its content, so naming an empty file still counts as
  // an edit. An unset milestoneNumber must not be above 0 for this test to work.
  bool anything = !o.title.empty() || !o.body.empty() || !o.bodyFile.empty() || !o.base.empty() || upd.draft ||
                  !upd.labels.empty() || upd.milestoneNumber > 0 || upd.closeRelatedIssue;
  if (!anything) return Error::cli(ExitCode::Usage, "no changes specified. Use flags to specify what to edit");

  auto pr = api::updatePullRequest(*t->client, t->repo, o.number, upd);
  if (!pr) return Error::wrap("failed to edit PR", pr.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *pr);
  // If the reply carries no number, the requested one is shown: a reply with 0 after "edit 123"
  // still prints #123.
  std::string text =
      fmt::format("{} Updated PR #{}: {}\n", cs.successIcon(), pr->number != 0 ? pr->number : o.number, pr->title);
  if (!pr->htmlUrl.empty()) text += fmt::format("  {}\n", pr->htmlUrl);
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdEdit(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "edit <number>", "Edit a pull request", editRun);
  cmd->longText =
      "Edit a pull request in a Quarvel repository.\n\n"
      "You can update the title, body, base branch, draft status, labels, and milestone.";
  cmd->example =
      "  # Change the title\n"
      "  $ qv pr edit 123 --title \"New title\"\n\n"
      "  # Change the body\n"
      "  $ qv pr edit 123 --body \"New description\"\n\n"
      "  # Read the body from a file\n"
      "  $ qv pr edit 123 --body-file description.md\n\n"
      "  # Mark ready for review\n"
      "  $ qv pr edit 123 --draft false\n\n"
      "  # Mark as draft\n"
      "  $ qv pr edit 123 --draft true\n\n"
      "  # Add labels\n"
      "  $ qv pr edit 123 --labels bug,enhancement\n\n"
      "  # Set the milestone\n"
      "  $ qv pr edit 123 --milestone 5\n\n"
      "  # Output as JSON\n"
      "  $ qv pr edit 123 --title \"New title\" --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->title, "title", 't', "", "New title");
  fl.addString(&o->body, "body", 'b', "", "New body");
  fl.addString(&o->bodyFile, "body-file", 'F', "", "Read body from file");
  fl.addString(&o->base, "base", 0, "", "New base branch");
  fl.addString(&o->draft, "draft", 0, "", "Mark as draft (true/false)");
  // Keep these words in step with editRun, which compares with exactly "true"; another spelling
  // such as "yes" would be taken as false there.
  cmdutil::setFlagEnum(*cmd, "draft", {"true", "false"});
  // One flag can carry several labels: "bug,enhancement" becomes two entries in the list.
  fl.addStringSlice(&o->labels, "labels", 'l', {}, "Add labels (comma-separated)");
  fl.addInt(&o->milestone, "milestone", 'm', 0, "Set milestone by number");
  fl.addString(&o->closeRelatedIssue, "close-related-issue", 0, "", "Close related issues when merged (true/false)");
  cmdutil::setFlagEnum(*cmd, "close-related-issue", {"true", "false"});
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
