/*
 * Assembles the `commit` group: its help text, its annotations and its four subcommands, which are
 * built by constructors declared in the shared header and attached by a deferred callback.
 */
#include "cmd/commit/commit.h"

#include "cli/command.h"

namespace qv::cmd::commit {

std::unique_ptr<cli::Command> newCmdCommit(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("commit <command>", "Manage commits");
  cmd->longText =
      "Work with Quarvel commits.\n\n"
      "View commit details, diffs, and manage commit comments.";
  cmd->example =
      "  # View a commit\n"
      "  $ qv commit view abc123\n\n"
      "  # View a commit with its changed files\n"
      "  $ qv commit view abc123 --show-diff\n\n"
      "  # Print the diff of a commit\n"
      "  $ qv commit diff abc123 -R owner/repo";
  cmd->setAnnotation("IsCore", "true");
  cmd->setAnnotation(cli::kTopicAnnotation, "commits");
  // Captures f by reference for later use, so the factory has to live at least as long as the
  // returned command.
  cmd->addLazily([&f](cli::Command& self) {
    // Kept in this order: help lists them so.
    self.add(newCmdView(f));
    self.add(newCmdDiff(f));
    self.add(newCmdPatch(f));
    self.add(newCmdComments(f));
  });
  return cmd;
}

}  // namespace qv::cmd::commit
