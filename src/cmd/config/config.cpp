/*
 * Builds the parent `config` command, which carries help text and no run function of its own here;
 * the get, set and list commands added under it do the work.
 */
#include "cmd/config/config.h"

#include "cli/command.h"

namespace qv::cmd::config_command {

std::unique_ptr<cli::Command> newCmdConfig(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("config <command>", "Manage configuration for qv");
  cmd->longText =
      "Read and change the settings qv stores per host in config.json:\n\n"
      "  browser  the command --web starts (default: BROWSER, else the desktop launcher)\n"
      "  editor   the editor (default: vim)\n"
      "  pager    the pager (default: less)\n\n"
      "The environment variables QV_BROWSER, QV_EDITOR or EDITOR, and QV_PAGER or PAGER\n"
      "take precedence over the stored values. Without --host the settings of the host\n"
      "the commands use are meant.";
  cmd->example =
      "  $ qv config set editor nano\n"
      "  $ qv config get editor\n"
      "  $ qv config get pager --json\n"
      "  $ qv config set browser \"\"   # remove the stored browser\n"
      "  $ qv config list --host quarvel.example.com";
  // The children are built by the callback rather than here. It captures f by reference, so the
  // Factory has to outlive the command.
  cmd->addLazily([&f](cli::Command& self) {
    self.add(newCmdGet(f));
    self.add(newCmdSet(f));
    self.add(newCmdList(f));
  });
  return cmd;
}

}  // namespace qv::cmd::config_command
