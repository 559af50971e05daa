#include <fmt/format.h>

#include <algorithm>

#include "cmd/auth/auth.h"
#include "cmd/auth/token_choice.h"
#include "config/config.h"
#include "config/trusted_host.h"
#include "cmdutil/command.h"

namespace qv::cmd::auth {
namespace {

// git sends a handful of short lines; anything near this is not git.
constexpr size_t kCredRequestLimit = 64 * 1024;

struct CredRequest {
  std::string protocol;
  std::string host;
  std::string username;
};

Error credMalformed() { return Error::make("malformed credential request"); }

// key=value lines up to a blank line or the end of input. Keys this helper
// does not use are read and ignored, as git expects of a helper.
Result<CredRequest> readCredRequest(InStream& in) {
  CredRequest req;
  size_t total = 0;
  std::string line;
  for (bool more = true; more;) {
    line.clear();
    char c = 0;
    long n = 0;
    while ((n = in.read(&c, 1)) == 1 && c != '\n') {
      if (++total > kCredRequestLimit) return credMalformed();
      line += c;
    }
    if (n < 0) return Error::make("failed to read the credential request");
    more = n == 1;
    if (line.empty()) break;
    size_t eq = line.find('=');
    // A CR or NUL would let a value end differently for another reader.
    if (eq == std::string::npos || eq == 0 || line.find_first_of(std::string_view("\r\0", 2)) != std::string::npos)
      return credMalformed();
    std::string_view key = std::string_view(line).substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (key == "protocol") req.protocol = std::move(value);
    else if (key == "host") req.host = std::move(value);
    else if (key == "username") req.username = std::move(value);
  }
  return req;
}

bool credValueSafe(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

struct GitCredentialOptions : cmdutil::CommandOptions {
  std::string operation;
};

Status gitCredentialRun(GitCredentialOptions& o) {
  auto req = readCredRequest(o.io->in());
  if (!req) return req.error();
  // The token is kept by `qv auth`; what git learns or forgets changes nothing.
  if (o.operation != "get") return {};
  if (req->protocol != "https" || req->host.empty()) return {};
  auto host = config::normalizeTrustedHost(req->host);
  if (!host) return {};

  auto choice = chooseToken(*o.factory, *host, false);
  if (!choice) return choice.error();
  config::AuthConfig& auth = choice->config->authentication();
  const std::vector<std::string> known = auth.hosts();
  if (std::find(known.begin(), known.end(), *host) == known.end()) return {};
  if (choice->token.token.empty()) return {};
  auto stored = auth.activeUser(*host);
  if (!stored) return Error::wrap("failed to read stored authentication", stored.error());

  std::string user = *stored;
  if (!req->username.empty()) {
    // A user named in the address is someone this sign-in may not be.
    if (!user.empty() && user != req->username) return {};
    user = req->username;
  }
  // The service reads only the password; git needs some user to send it.
  if (user.empty()) user = "qv";
  if (!credValueSafe(user) || !credValueSafe(choice->token.token))
    return Error::make(fmt::format("the credentials for {} hold a control character; not handing them to git", *host));
  o.io->out().writeRaw(
      fmt::format("protocol=https\nhost={}\nusername={}\npassword={}\n", *host, user, choice->token.token));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdGitCredential(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "git-credential <operation>", "Answer git's credential requests",
                                         gitCredentialRun);
  cmd->longText =
      "Answer git's credential requests from the stored sign-in. Configured by `qv auth setup-git`; "
      "git runs it, people do not.";
  cmd->hidden = true;
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&opts->operation);
  return std::move(cmd);
}

}  // namespace qv::cmd::auth
