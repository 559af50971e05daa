/*
 * Builds the parent command for issues and registers its subcommands through a callback handed to
 * the command object. The comment edit command is not added here, as it belongs beneath the
 * comment command.
 */
#include "cmd/issue/issue.h"

#include "cli/command.h"

namespace qv::cmd::issue {

std::unique_ptr<cli::Command> newCmdIssue(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("issue <command>", "Manage issues");
  cmd->longText =
      "Work with Quarvel issues.\n\n"
      "An issue is a place to discuss ideas, enhancements, tasks, and bugs.";
  cmd->example =
      "  # Create an issue\n"
      "  $ qv issue create --title \"Bug report\" --body \"Steps to reproduce\"\n\n"
      "  # List issues\n"
      "  $ qv issue list\n\n"
      "  # View issue 123\n"
      "  $ qv issue view 123";
  cmd->setAnnotation("IsCore", "true");
  cmd->setAnnotation(cli::kTopicAnnotation, "issues");
  // The callback holds the factory by reference and may run after this function has returned, so
  // the factory must outlive the command.
  cmd->addLazily([&f](cli::Command& self) {
    self.add(newCmdCreate(f));
    self.add(newCmdEdit(f));
    self.add(newCmdList(f));
    self.add(newCmdView(f));
    self.add(newCmdClose(f));
    self.add(newCmdReopen(f));
    self.add(newCmdComment(f));
    self.add(newCmdComments(f));
    self.add(newCmdLabel(f));
    self.add(newCmdPrs(f));
    self.add(newCmdRelations(f));
  });
  return cmd;
}

}  // namespace qv::cmd::issue
