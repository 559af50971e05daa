/*
 * Builds the parent "repo" command, to which the single repository commands are attached by a
 * callback.
 */
#include "cmd/repo/repo.h"

#include "cli/command.h"

namespace qv::cmd::repo {

std::unique_ptr<cli::Command> newCmdRepo(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("repo <command>", "Manage Quarvel repositories");
  cmd->longText = "Work with Quarvel repositories.";
  cmd->example =
      "  # Clone a repository\n"
      "  $ qv repo clone owner/repo\n\n"
      "  # View the current repository\n"
      "  $ qv repo view\n\n"
      "  # List your repositories\n"
      "  $ qv repo list";
  cmd->setAnnotation(cli::kTopicAnnotation, "repo");
  // Subcommands are built when the callback runs and not here. It holds f by reference, so the
  // factory must still exist at that time.
  cmd->addLazily([&f](cli::Command& self) {
    // Kept in this order: help lists them so.
    self.add(newCmdClone(f));
    self.add(newCmdCreate(f));
    self.add(newCmdFork(f));
    self.add(newCmdView(f));
    self.add(newCmdList(f));
    self.add(newCmdLog(f));
    self.add(newCmdSync(f));
    self.add(newCmdDelete(f));
    self.add(newCmdStats(f));
  });
  return cmd;
}

}  // namespace qv::cmd::repo
