#pragma once
// Steps the config commands share.
#include <memory>
#include <string>
#include <string_view>

#include "core/json_text.h"
#include "core/result.h"

namespace qv::cli {
class Command;
}
namespace qv {
struct Factory;
}
namespace qv::config {
class Config;
struct ConfigEntry;
}

namespace qv::cmd::config_command {

// --host: the host whose settings a command reads or writes.
void addHostFlag(cli::Command& cmd, std::string* target);
// What a config command works on: the configuration; the host, which is the
// --host value checked as a trusted host or, when it is empty, the host the
// commands work against (QV_HOST, the stored default host, quarvel.com); and
// the key argument normalised, when there is one (checked first).
struct SettingsScope {
  std::shared_ptr<config::Config> config;
  std::string host;
  std::string key;
};
Result<SettingsScope> settingsScope(const Factory& f, const std::string& hostFlag,
                                    const std::string* keyArg = nullptr);
// {"key", "value", "source"}.
Json settingJson(std::string_view key, const config::ConfigEntry& entry);

}  // namespace qv::cmd::config_command
