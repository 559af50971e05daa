#include <fmt/format.h>

#include "cmd/config/config.h"
#include "cmd/config/shared.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "config/config.h"

namespace qv::cmd::config_command {
namespace {

struct GetOptions : cmdutil::CommandOptions {
  std::string key;
  std::string host;
  cmdutil::JsonOutput json;
};

Status getRun(GetOptions& o) {
  auto scope = settingsScope(*o.factory, o.host, &o.key);
  if (!scope) return scope.error();
  const std::string& key = scope->key;
  config::Config& cfg = *scope->config;
  auto entry = cfg.setting(scope->host, key);
  if (!entry) return Error::wrap("failed to read config", entry.error());
  if (o.json) {
    Json j = Json::object();
    j["host"] = scope->host;
    j.update(settingJson(key, *entry));
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  o.io->out().write(entry->value + "\n");
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdGet(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "get <key>", "Print the value of a setting", getRun);
  cmd->longText =
      "Print the value qv uses for a setting (browser, editor or pager): from the\n"
      "environment, else the stored value, else the default. With --json, also\n"
      "where it came from: \"environment\", \"config\" or \"default\".";
  cmd->example =
      "  $ qv config get editor\n"
      "  $ qv config get browser --host quarvel.example.com --json";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&opts->key);
  addHostFlag(*cmd, &opts->host);
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::config_command
