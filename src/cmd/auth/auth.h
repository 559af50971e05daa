#pragma once
// The `auth` group: sign in with a token, sign out, status, print the token,
// and git's use of the sign-in (setup-git and the hidden credential helper).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cmdutil/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd::auth {

struct LoginOptions : cmdutil::CommandOptions {
  std::string hostname;
  bool withToken = false;
  std::string gitProtocol;
  bool web = false;
  std::string token;
};

struct LogoutOptions : cmdutil::CommandOptions {
  std::string hostname;
  std::string username;
  bool yes = false;
};

struct StatusOptions : cmdutil::CommandOptions {
  std::string hostname;
  bool showToken = false;
  bool json = false;
};

struct TokenOptions : cmdutil::CommandOptions {
  std::string hostname;
  bool json = false;
};

struct SetupGitOptions : cmdutil::CommandOptions {
  std::string hostname;
};

std::unique_ptr<cli::Command> newCmdLogin(Factory& f);
std::unique_ptr<cli::Command> newCmdLogout(Factory& f);
std::unique_ptr<cli::Command> newCmdStatus(Factory& f);
std::unique_ptr<cli::Command> newCmdToken(Factory& f);
std::unique_ptr<cli::Command> newCmdSetupGit(Factory& f);
std::unique_ptr<cli::Command> newCmdGitCredential(Factory& f);
std::unique_ptr<cli::Command> newCmdAuth(Factory& f);

Status loginRun(LoginOptions& opts);
Status logoutRun(LogoutOptions& opts);
Status statusRun(StatusOptions& opts);
Status tokenRun(TokenOptions& opts);
Status setupGitRun(SetupGitOptions& opts);

// The credential.<url>.helper value that makes git run `program auth git-credential`.
std::string gitCredentialHelper(std::string_view program);

}  // namespace qv::cmd::auth
