#include <fmt/format.h>

#include "cmd/auth/auth.h"
#include "config/config.h"
#include "cmdutil/command.h"
#include "cmd/auth/token_choice.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "config/trusted_host.h"

namespace qv::cmd::auth {

Result<TokenChoice> chooseToken(Factory& f, const std::string& hostname, bool hostnameSet) {
  auto cfg = f.config();
  if (!cfg) return Error::wrap("failed to read config", cfg.error());
  config::AuthConfig& auth = (*cfg)->authentication();
  auto host = config::normalizeTrustedHost(hostname.empty() ? auth.defaultHost().value : hostname);
  if (!host) return host.error();
  // Keeps an environment token from being used for another host: if the configured default is not
  // kDefaultWebHost, the second test alone selects the stored token, even without --hostname.
  bool storedOnly = hostnameSet || *host != config::kDefaultWebHost;
  config::TokenEntry token = storedOnly ? auth.storedToken(*host) : auth.activeToken(*host);
  // The configuration travels along so that statusRun can read the host's git protocol without
  // loading it again.
  return TokenChoice{*cfg, *host, std::move(token)};
}

namespace {

struct TokenOptions : cmdutil::CommandOptions {
  std::string hostname;
  cmdutil::JsonOutput json;
};

Status tokenRun(TokenOptions& o) {
  auto choice = chooseToken(*o.factory, o.hostname, o.flagChanged("hostname"));
  if (!choice) return choice.error();
  if (choice->token.token.empty()) return Error::cli(ExitCode::Auth, "no authentication token found");
  if (o.json) {
    Json j = Json::object();
    j["hostname"] = choice->host;
    j["token"] = choice->token.token;
    if (!choice->token.source.empty()) j["source"] = choice->token.source;
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  o.io->out().write(choice->token.token + "\n");
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdToken(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "token", "Print an authentication token", tokenRun);
  cmd->longText =
      "Print the authentication token of a host to standard output, for scripts and pipes.\n\n"
      "An error is returned when no token is found.";
  cmd->example =
      "  $ qv auth token\n"
      "  $ curl -H \"Authorization: Bearer $(qv auth token)\" https://api.quarvel.com/api/v5/user\n"
      "  $ qv auth token --hostname quarvel.example.com";
  cmd->flags().addString(&opts->hostname, "hostname", 'H', "", "The hostname to get the token for");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::auth
