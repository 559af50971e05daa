/*
 * Assembles the label command group, whose create, list and delete subcommands are added through a
 * callback and not while the group is being built.
 */
#include "cmd/label/label.h"

#include "cli/command.h"

namespace qv::cmd::label {

std::unique_ptr<cli::Command> newCmdLabel(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("label <command>", "Manage labels");
  cmd->longText =
      "Manage labels in a Quarvel repository.\n\n"
      "Labels are used to categorize issues and pull requests.";
  cmd->example =
      "  # List labels\n"
      "  $ qv label list -R owner/repo\n\n"
      "  # Create a label\n"
      "  $ qv label create \"bug\" --color \"#ff0000\"\n\n"
      "  # Delete a label\n"
      "  $ qv label delete \"old-label\"";
  cmd->setAnnotation(cli::kTopicAnnotation, "labels");
  // The factory is captured by reference, so it must still be alive when this callback runs.
  cmd->addLazily([&f](cli::Command& self) {
    self.add(newCmdCreate(f));
    self.add(newCmdList(f));
    self.add(newCmdDelete(f));
  });
  return cmd;
}

}  // namespace qv::cmd::label
