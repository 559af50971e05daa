#pragma once
// The `auth` group: sign in with a token, sign out, status, print the token.
#include <functional>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd::auth {

struct LoginOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::function<Status(const std::string&)> openBrowser;
  std::string hostname;
  bool withToken = false;
  std::string gitProtocol;
  bool web = false;
  std::string token;
};

struct LogoutOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string hostname;
  std::string username;
  bool yes = false;
};

struct StatusOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string hostname;
  bool hostnameSet = false;
  bool showToken = false;
  bool json = false;
};

struct TokenOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string hostname;
  bool hostnameSet = false;
  bool json = false;
};

template <class Options>
using RunOverride = std::function<Status(Options&)>;

std::unique_ptr<cli::Command> newCmdLogin(Factory& f, RunOverride<LoginOptions> runF = {});
std::unique_ptr<cli::Command> newCmdLogout(Factory& f, RunOverride<LogoutOptions> runF = {});
std::unique_ptr<cli::Command> newCmdStatus(Factory& f, RunOverride<StatusOptions> runF = {});
std::unique_ptr<cli::Command> newCmdToken(Factory& f, RunOverride<TokenOptions> runF = {});
std::unique_ptr<cli::Command> newCmdAuth(Factory& f);

Status loginRun(LoginOptions& opts);
Status logoutRun(LogoutOptions& opts);
Status statusRun(StatusOptions& opts);
Status tokenRun(TokenOptions& opts);

}  // namespace qv::cmd::auth
