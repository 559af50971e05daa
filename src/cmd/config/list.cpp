#include <fmt/format.h>

#include "cmd/config/config.h"
#include "cmd/config/shared.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "config/config.h"

namespace qv::cmd::config_command {
namespace {

struct ListOptions : cmdutil::CommandOptions {
  std::string host;
  cmdutil::JsonOutput json;
};

Status listRun(ListOptions& o) {
  auto scope = settingsScope(*o.factory, o.host);
  if (!scope) return scope.error();
  const std::string& host = scope->host;
  config::Config& cfg = *scope->config;
  Json settings = Json::array();
  std::string text;
  for (std::string_view key : config::kConfigKeys) {
    auto entry = cfg.setting(host, key);
    if (!entry) return Error::wrap("failed to read config", entry.error());
    settings.push_back(settingJson(key, *entry));
    text += fmt::format("{}={}\n", key, entry->value);
  }
  if (o.json) {
    Json j = Json::object();
    j["host"] = host;
    j["settings"] = std::move(settings);
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "list", "Print every setting", listRun);
  cmd->longText =
      "Print the value qv uses for each setting as key=value lines; with --json,\n"
      "also where each came from.";
  cmd->example =
      "  $ qv config list\n"
      "  $ qv config list --host quarvel.example.com --json";
  cmd->args = cli::noArgs();
  addHostFlag(*cmd, &opts->host);
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::config_command
