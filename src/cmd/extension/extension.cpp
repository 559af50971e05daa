/*
 * Builds the parent `extension` command, which has help text but no run function here; its child
 * lists the programs found.
 */
#include "cmd/extension/extension.h"

#include "cli/command.h"

namespace qv::cmd::extension {

std::unique_ptr<cli::Command> newCmdExtension(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("extension <command>", "Manage qv extensions");
  cmd->longText =
      "An extension is an executable named qv-<name> in a directory of PATH. When\n"
      "<name> is not one of qv's own commands, \"qv <name> args...\" runs it with the\n"
      "arguments, QV_HOST set to the host qv would use and QV_CONFIG_DIR to its\n"
      "configuration directory. qv's own commands always win over an extension of\n"
      "the same name, and only absolute PATH entries are searched.";
  cmd->example =
      "  $ qv extension list\n"
      "  $ qv hello a b   # runs qv-hello a b";
  // The callback holds f by reference, so the Factory has to outlive this command.
  cmd->addLazily([&f](cli::Command& self) { self.add(newCmdList(f)); });
  return cmd;
}

}  // namespace qv::cmd::extension
