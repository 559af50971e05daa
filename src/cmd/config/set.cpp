/*
 * Stores one setting for one host and reports the result. setRun gets the normalised key and the
 * checked host from settingsScope, writes the value, then looks the setting up again to learn
 * whether the environment overrides it. The warning goes to standard error and the confirmation to
 * standard output.
 */
#include <fmt/format.h>

#include "cmd/config/config.h"
#include "cmd/config/shared.h"
#include "cmdutil/command.h"
#include "config/config.h"
#include "term/color.h"

namespace qv::cmd::config_command {
namespace {

struct SetOptions : cmdutil::CommandOptions {
  std::string key;
  std::string value;
  std::string host;
};

Status setRun(SetOptions& o) {
  auto scope = settingsScope(*o.factory, o.host, &o.key);
  if (!scope) return scope.error();
  const std::string& key = scope->key;
  config::Config& cfg = *scope->config;
  if (Status st = cfg.set(scope->host, key, o.value); !st) return Error::wrap("failed to write config", st.error());

  ColorScheme cs = o.io->colorScheme();
  // The lookup comes after the write, and its failure is ignored because the value is already
  // stored. An override is no error either: the command warns and still succeeds.
  if (auto entry = cfg.setting(scope->host, key); entry && entry->source == config::kSourceEnvironment) {
    o.io->errOut().write(fmt::format("{} The environment sets {}, which takes precedence over the stored value\n",
                                     cs.warningIcon(), key));
  }
  // Scripts that capture standard output get nothing from a successful set.
  if (o.io->isStdoutTTY()) {
    o.io->out().write(o.value.empty() ? fmt::format("{} Removed {} for {}\n", cs.successIcon(), key, scope->host)
                                      : fmt::format("{} Set {} for {}\n", cs.successIcon(), key, scope->host));
  }
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdSet(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "set <key> <value>", "Store the value of a setting", setRun);
  cmd->longText =
      "Store a setting (browser, editor or pager) for a host in config.json.\n"
      "An empty value removes the stored setting.";
  cmd->example =
      "  $ qv config set editor nano\n"
      "  $ qv config set pager \"less -R\" --host quarvel.example.com\n"
      "  $ qv config set browser \"\"";
  cmd->args = cli::exactArgs(2);
  // Arguments bind in call order, key first and value second, as in the usage line.
  cmd->bindArg(&opts->key);
  cmd->bindArg(&opts->value);
  addHostFlag(*cmd, &opts->host);
  return std::move(cmd);
}

}  // namespace qv::cmd::config_command
