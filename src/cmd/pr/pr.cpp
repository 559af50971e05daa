/*
 * Builds the parent command for pull requests and hangs the subcommands below it. It does no work
 * of its own: each subcommand comes from its own newCmd function and receives the same Factory.
 */
#include "cmd/pr/pr.h"

#include "cli/command.h"

namespace qv::cmd::pr {

std::unique_ptr<cli::Command> newCmdPr(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("pr <command>", "Manage pull requests");
  cmd->longText =
      "Work with Quarvel pull requests.\n\n"
      "A pull request is a proposal to merge changes from one branch into another.";
  cmd->example =
      "  # Create a pull request\n"
      "  $ qv pr create -R owner/repo --title \"Feature\" --body \"Description\"\n\n"
      "  # List pull requests\n"
      "  $ qv pr list\n\n"
      "  # View pull request 123\n"
      "  $ qv pr view 123\n\n"
      "  # Approve pull request 123\n"
      "  $ qv pr review 123 --approve";
  cmd->setAnnotation("IsCore", "true");
  cmd->setAnnotation(cli::kTopicAnnotation, "pull-requests");
  // The subcommands are built inside this callback and not while the parent is set up. It keeps a
  // reference to the Factory, not a copy, so the Factory must still exist whenever the callback
  // runs.
  cmd->addLazily([&f](cli::Command& self) {
    // Kept in this order: help lists them so.
    self.add(newCmdCreate(f));
    self.add(newCmdList(f));
    self.add(newCmdView(f));
    self.add(newCmdComments(f));
    self.add(newCmdComment(f));
    self.add(newCmdReply(f));
    self.add(newCmdCheckout(f));
    self.add(newCmdMerge(f));
    self.add(newCmdClose(f));
    self.add(newCmdReopen(f));
    self.add(newCmdReview(f));
    self.add(newCmdDiff(f));
    self.add(newCmdReady(f));
    self.add(newCmdEdit(f));
    self.add(newCmdSync(f));
    self.add(newCmdTest(f));
  });
  return cmd;
}

}  // namespace qv::cmd::pr
