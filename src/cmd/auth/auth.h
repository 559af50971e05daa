#pragma once
// The `auth` group: sign in with a token, sign out, status, print the token,
// and git's use of the sign-in (setup-git and the hidden credential helper).
// Each command keeps its options in its own file.
#include <memory>
#include <string>
#include <string_view>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::auth {

std::unique_ptr<cli::Command> newCmdAuth(Factory& f);

std::unique_ptr<cli::Command> newCmdLogin(Factory& f);
std::unique_ptr<cli::Command> newCmdLogout(Factory& f);
std::unique_ptr<cli::Command> newCmdStatus(Factory& f);
std::unique_ptr<cli::Command> newCmdToken(Factory& f);
std::unique_ptr<cli::Command> newCmdSetupGit(Factory& f);
std::unique_ptr<cli::Command> newCmdGitCredential(Factory& f);

// The credential.<url>.helper value that makes git run `program auth git-credential`.
std::string gitCredentialHelper(std::string_view program);

}  // namespace qv::cmd::auth
