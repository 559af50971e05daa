/*
 * Signs a user in with a token that comes from standard input or from a prompt. loginRun chooses
 * the way, optionally opening the token page in a browser first, and both ways end in
 * loginWithToken. That step checks the token with the host, stores it under the login name the
 * host returned and reports the result. The options object carries the token and host between the
 * steps.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "cmd/auth/auth.h"
#include "config/config.h"
#include "cmdutil/command.h"
#include "config/trusted_host.h"
#include "core/strings.h"
#include "term/browser.h"
#include "term/color.h"
#include "term/echo_off.h"
#include "term/terminal_text.h"

namespace qv::cmd::auth {
namespace {

struct LoginOptions : cmdutil::CommandOptions {
  std::string hostname;
  bool withToken = false;
  std::string gitProtocol;
  bool web = false;
  // Bound to no flag: loginRun or interactiveLogin fills it in before calling loginWithToken.
  std::string token;
};

// Reads up to and including the first newline; false on a read error.
bool readFirstLine(InStream& in, std::string& line, bool& sawNewline) {
  line.clear();
  sawNewline = false;
  char c;
  for (;;) {
    // One byte is asked for at a time, so that nothing after the newline is requested from the
    // stream.
    long n = in.read(&c, 1);
    if (n < 0) return false;
    // The end of input is no error here. sawNewline stays false, and the caller decides whether an
    // unfinished line will do.
    if (n == 0) return true;
    if (c == '\n') {
      sawNewline = true;
      return true;
    }
    line += c;
  }
}

Status loginWithToken(LoginOptions& o) {
  if (o.token.empty()) return Error::cli(ExitCode::Usage, "no token provided");
  auto host = config::normalizeTrustedHost(o.hostname);
  if (!host) return host.error();
  if (!o.factory->httpClient) return Error::make("failed to create HTTP client: missing HTTP client factory");
  auto http = o.factory->httpClient();
  if (!http) return Error::wrap("failed to create HTTP client", http.error());
  // Verification comes before the config is touched, so a refused token leaves the stored sign-in
  // as it was.
  auto user = api::verifyToken(*http, *host, o.token);
  if (!user) return Error::wrap("failed to verify token", user.error());
  auto cfg = o.factory->config();
  if (!cfg) return Error::wrap("failed to read config", cfg.error());
  std::string protocol = o.gitProtocol.empty() ? "https" : o.gitProtocol;
  // The name the service gives is shown and later typed (auth switch, logout):
  // keep it in the form a terminal shows.
  const std::string login = terminalText(user->login);
  auto stored = (*cfg)->authentication().login(*host, login, o.token, protocol, false);
  if (!stored) return Error::wrap("failed to store authentication", stored.error());

  ColorScheme cs = o.io->colorScheme();
  o.io->out().write(fmt::format(
      "{} Logged in as {}\n  Host: {}\n  Git protocol: {}\n\n"
      "Token stored in local config. Environment variables still take precedence.\n",
      cs.successIcon(), login, *host, protocol));
  return {};
}

Status interactiveLogin(LoginOptions& o) {
  // Checked before the prompt, so a bad hostname fails before the user has pasted a token.
  auto host = config::normalizeTrustedHost(o.hostname);
  if (!host) return host.error();
  ColorScheme cs = o.io->colorScheme();
  o.io->out().write(fmt::format("\n{} Authenticate with Quarvel\n\n? Paste your authentication token: ", cs.bold("Tip:")));
  // The prompt ends without a newline and could otherwise sit in the buffer while the read waits.
  o.io->out().flush();
  std::string line;
  bool sawNewline = false;
  bool readOk;
  {
    // The inner block limits this object's life to the read and the newline after it; the messages
    // that follow come after its end.
    EchoOff echoOff(o.io->in().fd());
    readOk = readFirstLine(o.io->in(), line, sawNewline);
    // The newline typed by the user was not echoed.
    if (echoOff.active()) o.io->out().write("\n");
  }
  if (!readOk) return Error::make("failed to read token: read error");
  // A token cut short by the end of input is not taken as typed.
  if (!sawNewline) return Error::make("failed to read token: EOF");
  o.token = strings::trimSpace(line);
  if (o.token.empty()) return Error::cli(ExitCode::Usage, "no token provided");
  // The normalized host replaces the typed one, and loginWithToken normalizes it once more.
  o.hostname = *host;
  return loginWithToken(o);
}

Status loginRun(LoginOptions& o) {
  // Tested before canPrompt, so a piped token needs no terminal.
  if (o.withToken) {
    std::string line;
    bool sawNewline = false;
    if (!readFirstLine(o.io->in(), line, sawNewline)) return Error::make("failed to read token from stdin: read error");
    // Only the first line counts. Unlike at the prompt, sawNewline is not looked at, so a token
    // file without a final newline works.
    o.token = strings::trimSpace(line);
    if (o.token.empty()) return Error::cli(ExitCode::Usage, "no token provided on stdin");
    return loginWithToken(o);
  }
  if (!o.io->canPrompt()) return Error::cli(ExitCode::Usage, "interactive login requires a TTY; use --with-token");
  if (o.web) {
    auto host = config::normalizeTrustedHost(o.hostname);
    if (!host) return host.error();
    std::string url = fmt::format("https://{}/-/profile/personal_access_tokens", *host);
    o.io->out().write(fmt::format("Opening {} in your browser.\n", url));
    // Flushed before the browser starts, so the address can be read even if opening it fails,
    // which ends the login.
    o.io->out().flush();
    if (Status st = o.factory->browser(url); !st) return Error::wrap("failed to open browser", st.error());
    o.io->out().write("After generating a token in the browser, paste it below.\n");
  }
  return interactiveLogin(o);
}

}  // namespace

std::unique_ptr<cli::Command> newCmdLogin(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "login", "Log in to a Quarvel account", loginRun);
  cmd->longText =
      "Authenticate with a Quarvel host.\n\n"
      "By default, this command prompts for a personal access token in an interactive terminal.\n"
      "In non-interactive environments, use --with-token to read the token from standard input.";
  cmd->example =
      "  # Log in interactively\n"
      "  $ qv auth login\n\n"
      "  # Pipe a token in\n"
      "  $ echo \"$TOKEN\" | qv auth login --with-token\n"
      "  $ qv auth login --with-token < token.txt\n\n"
      "  # Log in to another host\n"
      "  $ qv auth login --hostname quarvel.example.com";
  cmd->flags().addString(&opts->hostname, "hostname", 'H', "", "The hostname of the Quarvel instance to authenticate with");
  cmd->flags().addBool(&opts->withToken, "with-token", 0, false, "Read token from standard input");
  // The default matches the fallback in loginWithToken, which covers an empty value.
  cmd->flags().addString(&opts->gitProtocol, "git-protocol", 'p', "https", "The Git protocol to use for operations (https/ssh)");
  cmd->setFlagEnum("git-protocol", {"https", "ssh"});
  cmd->flags().addBool(&opts->web, "web", 'w', false, "Open a browser to authenticate");
  return std::move(cmd);
}

}  // namespace qv::cmd::auth
