/*
 * Removes the stored sign-in of one host once the user has confirmed it. The constructor at the
 * end ties the flags to the options; the run function then resolves the host, notes where its
 * active token comes from, asks, clears and reports, in that order. Only stored credentials are
 * cleared, so a token held in an environment variable stays in force and the user is told so.
 */
#include <fmt/format.h>

#include "cmd/auth/auth.h"
#include "config/config.h"
#include "cmdutil/command.h"
#include "cmdutil/confirm.h"
#include "config/trusted_host.h"
#include "term/color.h"

namespace qv::cmd::auth {
namespace {

struct LogoutOptions : cmdutil::CommandOptions {
  std::string hostname;
  std::string username;
  bool yes = false;
};

Status logoutRun(LogoutOptions& o) {
  auto cfg = o.factory->config();
  if (!cfg) return Error::wrap("failed to read config", cfg.error());
  config::AuthConfig& auth = (*cfg)->authentication();
  // The host is normalised as login stored it, so "Quarvel.COM " matches.
  auto host = config::normalizeTrustedHost(o.hostname.empty() ? auth.defaultHost().value : o.hostname);
  if (!host) return host.error();
  // Looked up before the stored entry is cleared; the result is used only at the end, to choose
  // the closing notice.
  std::string source = auth.activeToken(*host).source;

  std::string prompt = fmt::format("! This will log out of {}\nType the hostname to confirm: ", *host);
  // Prompt and expected answer both use the normalised host, so the user types the name just
  // shown. A failed status returns here, with nothing cleared yet.
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, *host, prompt); !st) return st;
  if (Status st = auth.logout(*host, o.username); !st) return Error::wrap("failed to clear stored authentication", st.error());

  ColorScheme cs = o.io->colorScheme();
  std::string text = fmt::format("{} Cleared stored authentication for {}\n", cs.successIcon(), *host);
  // Both unset lines are printed whichever variable supplied the token: with both set, removing
  // QV_TOKEN alone would leave QUARVEL_TOKEN in effect.
  if (source == "QV_TOKEN" || source == "QUARVEL_TOKEN") {
    text +=
        "\nEnvironment token is still active. Unset it manually to fully log out:\n"
        "  unset QV_TOKEN\n"
        "  unset QUARVEL_TOKEN\n";
  }
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdLogout(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "logout", "Log out of a Quarvel account", logoutRun);
  cmd->longText =
      "Remove the stored authentication token of a Quarvel host.\n\n"
      "You are asked to type the host name to confirm; non-interactive use requires --yes.";
  cmd->example =
      "  $ qv auth logout\n"
      "  $ qv auth logout --hostname quarvel.example.com\n"
      "  $ qv auth logout --yes";
  cmd->flags().addString(&opts->hostname, "hostname", 'H', "", "The hostname of the Quarvel instance to log out of");
  cmd->flags().addString(&opts->username, "username", 'u', "", "The username to log out of");
  cmd->flags().addBool(&opts->yes, "yes", 0, false, "Skip confirmation prompt");
  // cmd is a structured binding, which a return statement does not move by itself, and a
  // unique_ptr cannot be copied.
  return std::move(cmd);
}

}  // namespace qv::cmd::auth
