/*
 * Builds the auth group command and registers a callback that adds its six subcommands. The
 * callback holds the factory by reference, so the factory must still exist when it runs.
 */
#include "cmd/auth/auth.h"

#include "cli/command.h"

namespace qv::cmd::auth {

std::unique_ptr<cli::Command> newCmdAuth(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("auth <command>", "Authenticate with Quarvel");
  cmd->longText = "Authenticate with a Quarvel account.";
  cmd->setAnnotation(cli::kTopicAnnotation, "auth");
  cmd->addLazily([&f](cli::Command& self) {
    self.add(newCmdLogin(f));
    self.add(newCmdLogout(f));
    self.add(newCmdStatus(f));
    self.add(newCmdToken(f));
    self.add(newCmdSetupGit(f));
    self.add(newCmdGitCredential(f));
  });
  return cmd;
}

}  // namespace qv::cmd::auth
