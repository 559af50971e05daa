#include "cmd/issue/issue.h"

#include "cmd/help/help.h"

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
  cmd->setAnnotation(kTopicAnnotation, "issues");
  cmd->add(newCmdCreate(f));
  cmd->add(newCmdEdit(f));
  cmd->add(newCmdList(f));
  cmd->add(newCmdView(f));
  cmd->add(newCmdClose(f));
  cmd->add(newCmdReopen(f));
  cmd->add(newCmdComment(f));
  cmd->add(newCmdComments(f));
  cmd->add(newCmdLabel(f));
  cmd->add(newCmdPrs(f));
  cmd->add(newCmdRelations(f));
  return cmd;
}

}  // namespace qv::cmd::issue
