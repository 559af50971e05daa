#include "cmd/auth/auth.h"

#include "cmd/help/help.h"

namespace qv::cmd::auth {

std::unique_ptr<cli::Command> newCmdAuth(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("auth <command>", "Authenticate with Quarvel");
  cmd->longText = "Authenticate with a Quarvel account.";
  cmd->setAnnotation(kTopicAnnotation, "auth");
  cmd->add(newCmdLogin(f));
  cmd->add(newCmdLogout(f));
  cmd->add(newCmdStatus(f));
  cmd->add(newCmdToken(f));
  return cmd;
}

}  // namespace qv::cmd::auth
