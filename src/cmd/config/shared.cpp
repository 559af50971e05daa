/*
 * Holds the host flag, the scope lookup and the JSON form that the config commands have in common,
 * so that they agree on which host and key they mean and on how a setting is written out.
 */
#include "cmd/config/shared.h"

#include "cli/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/factory.h"
#include "config/config.h"
#include "config/trusted_host.h"

namespace qv::cmd::config_command {

void addHostFlag(cli::Command& cmd, std::string* target) {
  cmd.flags().addString(target, "host", 0, "", "The host whose settings to use (default: the active host)");
}

Result<SettingsScope> settingsScope(const Factory& f, const std::string& hostFlag, const std::string* keyArg) {
  std::string key;
  // A null keyArg means the command takes no key, and the scope's key is left empty.
  if (keyArg) {
    auto k = config::normalizeConfigKey(*keyArg);
    if (!k) return k.error();
    key = std::move(*k);
  }
  auto host = hostFlag.empty() ? cmdutil::activeHost() : config::normalizeTrustedHost(hostFlag);
  if (!host) return host.error();
  // The configuration is fetched last, so a bad key or host is reported before any trouble with
  // it.
  auto cfg = f.config();
  if (!cfg) return Error::wrap("failed to read config", cfg.error());
  return SettingsScope{std::move(*cfg), std::move(*host), std::move(key)};
}

Json settingJson(std::string_view key, const config::ConfigEntry& entry) {
  Json j = Json::object();
  j["key"] = key;
  j["value"] = entry.value;
  j["source"] = entry.source;
  return j;
}

}  // namespace qv::cmd::config_command
