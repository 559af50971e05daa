#include <fmt/format.h>

#include "api/client.h"
#include "cmd/auth/auth.h"
#include "config/config.h"
#include "cmdutil/command.h"
#include "cmd/auth/token_choice.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::auth {
namespace {

struct AuthStatus {
  std::string hostname;
  // True as soon as a token is found, before the service has been asked about it; tokenValid
  // records the answer.
  bool loggedIn = false;
  std::string username;
  std::string tokenSource;
  bool tokenValid = false;
  std::string gitProtocol;
  std::string token;

  // Only hostname and logged_in are written in all cases. token_valid appears as true or not at
  // all, so a rejected token from QV_TOKEN gives logged_in true and token_source "QV_TOKEN", with
  // no token_valid, username or git_protocol.
  Json toJson() const {
    Json j = Json::object();
    j["hostname"] = hostname;
    j["logged_in"] = loggedIn;
    if (!username.empty()) j["username"] = username;
    if (!tokenSource.empty()) j["token_source"] = tokenSource;
    if (tokenValid) j["token_valid"] = true;
    if (!gitProtocol.empty()) j["git_protocol"] = gitProtocol;
    if (!token.empty()) j["token"] = token;
    return j;
  }
};

}  // namespace

namespace {

struct StatusOptions : cmdutil::CommandOptions {
  std::string hostname;
  bool showToken = false;
  cmdutil::JsonOutput json;
};

Status statusRun(StatusOptions& o) {
  auto choice = chooseToken(*o.factory, o.hostname, o.flagChanged("hostname"));
  if (!choice) return choice.error();
  AuthStatus st;
  st.hostname = choice->host;
  ColorScheme cs = o.io->colorScheme();
  OutStream& out = o.io->out();

  if (choice->token.token.empty()) {
    if (o.json) return cmdutil::printJSON(*o.io, o.json, st.toJson());
    out.write(fmt::format("{}\n  {} Not logged in\n\nTo authenticate, run: qv auth login\n", st.hostname, cs.failureIcon()));
    return {};
  }
  st.loggedIn = true;
  st.tokenSource = choice->token.source;
  auto http = o.factory->httpClient ? o.factory->httpClient() : Result<std::shared_ptr<api::HttpClient>>(Error::make("missing HTTP client factory"));
  if (!http) return Error::wrap("failed to create HTTP client", http.error());
  auto user = api::verifyToken(*http, st.hostname, choice->token.token);
  if (!user) {
    if (o.json) return cmdutil::printJSON(*o.io, o.json, st.toJson());
    out.write(fmt::format("{}\n  {} Token is invalid or expired\n\nTo re-authenticate, run: qv auth login\n", st.hostname,
                          cs.failureIcon()));
    return {};
  }
  st.tokenValid = true;
  st.username = user->login;
  st.gitProtocol = choice->config->gitProtocol(st.hostname).value;
  if (o.showToken) st.token = choice->token.token;
  if (o.json) return cmdutil::printJSON(*o.io, o.json, st.toJson());

  std::string text = fmt::format("{}\n  {} Logged in as {} ({})\n  {} Git operations protocol: {}\n", st.hostname,
                                 cs.successIcon(), st.username, st.tokenSource, cs.successIcon(), st.gitProtocol);
  if (!o.showToken) {
    out.write(text);
    return {};
  }
  // The warning sits between the status and the token on a shared terminal.
  out.write(text);
  out.flush();
  o.io->errOut().write(
      fmt::format("{} Warning: displaying authentication token. Do not share this output.\n", cs.warningIcon()));
  o.io->errOut().flush();
  out.write(fmt::format("  {} Token: {}\n", cs.successIcon(), st.token));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdStatus(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "status", "View authentication status", statusRun);
  cmd->longText =
      "Show which account is signed in and where its token comes from.\n\n"
      "Without --hostname, a token is looked for in this order:\n"
      "  1. the QV_TOKEN environment variable\n"
      "  2. the QUARVEL_TOKEN environment variable\n"
      "  3. the stored credentials in the local configuration (auth.json in the configuration directory)";
  cmd->example =
      "  $ qv auth status\n"
      "  $ qv auth status --json";
  cmd->flags().addString(&opts->hostname, "hostname", 'H', "", "Check a specific hostname");
  cmd->flags().addBool(&opts->showToken, "show-token", 0, false, "Display the full auth token");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::auth
