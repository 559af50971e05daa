/*
 * Resolves the per-host preferences and the git protocol, noting where each resolved value came
 * from, and writes config.json. The preference methods and setting() share the table-driven search
 * in resolve(), which asks the virtual get() for the stored value; get() normalises the key,
 * checks its QV_ variable and then parses the file anew. set() and write() go through updateFile,
 * which passes them the current text to parse and re-encode. The git protocol is kept in auth.json
 * instead and comes from the FileAuthConfig member on the same directory.
 */
#include "config/config.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "config/file_store.h"
#include "config/internal.h"
#include "config/state.h"
#include "core/files.h"
#include "core/strings.h"

namespace qv::config {
// An unset variable and an empty one give the same result, so an empty QV_PAGER does not hide
// PAGER.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string hostOrDefault(std::string_view host) {
  return host.empty() ? std::string(kDefaultWebHost) : std::string(host);
}

namespace {

ConfigEntry entry(std::string value, std::string_view source) {
  return {std::move(value), std::string(source)};
}

Result<ConfigState> parseConfigFile(const std::optional<std::string>& text) {
  if (!text) return ConfigState{};
  auto state = parseConfigState(*text);
  return state;  // a parse error goes up unchanged
}

// How one stored preference resolves: variables before the file, the file,
// variables after it, then the fallback.
struct SettingRule {
  std::string_view key;
  // Tried in order; an unused slot is nullptr.
  std::array<const char*, 2> before;
  const char* after;
  std::string_view fallback;
};

// BROWSER comes after the file: the stored browser is the more specific choice.
constexpr SettingRule kSettingRules[] = {
    {"browser", {"QV_BROWSER", nullptr}, "BROWSER", ""},
    {"editor", {"QV_EDITOR", "EDITOR"}, nullptr, "vim"},
    {"pager", {"QV_PAGER", "PAGER"}, nullptr, "less"},
};

const SettingRule& ruleFor(std::string_view normalisedKey) {
  for (const auto& r : kSettingRules)
    if (r.key == normalisedKey) return r;
  return kSettingRules[0];  // unreachable: normalizeConfigKey admits only these keys
}

// `late`: whether the variables after the file count. `strict`: whether a
// config.json that cannot be read is an error rather than no value.
Result<ConfigEntry> resolve(const Config& cfg, std::string_view host, const SettingRule& rule, bool late,
                            bool strict) {
  // These go first because FileConfig::get() also checks the QV_ variable but does not report a
  // source: once they are found empty, what it returns can be labelled "config".
  for (const char* var : rule.before) {
    if (!var) continue;
    if (std::string v = env(var); !v.empty()) return entry(std::move(v), kSourceEnvironment);
  }
  auto stored = cfg.get(host, rule.key);
  // When not strict, a failed read is treated like no stored value and the search goes on.
  if (!stored && strict) return stored.error();
  if (stored && !stored->empty()) return entry(std::move(*stored), kSourceConfig);
  if (late && rule.after) {
    if (std::string v = env(rule.after); !v.empty()) return entry(std::move(v), kSourceEnvironment);
  }
  return entry(std::string(rule.fallback), kSourceDefault);
}

ConfigEntry preference(const Config& cfg, std::string_view host, std::string_view key) {
  // With `strict` false resolve() has no path that returns an error, which is what allows the
  // dereference. BROWSER is left out here: if only that is set, browser() gives an empty value
  // with source "default".
  return *resolve(cfg, host, ruleFor(key), false, false);
}

}  // namespace

std::optional<std::string> configDir() {
  if (std::string dir = env("QV_CONFIG_DIR"); !dir.empty()) return dir;
  // HOME=/home/u gives /home/u/.config/qv, whereas QV_CONFIG_DIR is used exactly as written.
  if (std::string home = env("HOME"); !home.empty()) return joinPath(home, ".config/qv");
  return std::nullopt;
}

Result<std::string> normalizeConfigKey(std::string_view key) {
  // " Pager " becomes "pager" before the comparison, so the returned text can serve as a key in
  // the file and in a variable name.
  std::string k = strings::toLower(strings::trimUnicodeSpace(key));
  if (k.empty()) return Error::make("config key is required");
  for (std::string_view known : kConfigKeys)
    if (k == known) return k;
  return Error::make("unsupported config key");
}

ConfigEntry Config::browser(std::string_view host) const { return preference(*this, host, "browser"); }

ConfigEntry Config::editor(std::string_view host) const { return preference(*this, host, "editor"); }

ConfigEntry Config::pager(std::string_view host) const { return preference(*this, host, "pager"); }

Result<ConfigEntry> Config::setting(std::string_view host, std::string_view key, FileErrors fileErrors) const {
  auto k = normalizeConfigKey(key);
  if (!k) return k.error();
  // BROWSER counts here, so with nothing else set BROWSER=x gives "x" with source "environment".
  return resolve(*this, host, ruleFor(*k), true, fileErrors == FileErrors::Fail);
}

Result<std::string> FileConfig::get(std::string_view host, std::string_view key) const {
  auto k = normalizeConfigKey(key);
  if (!k) return k.error();
  std::string var = "QV_" + *k;
  // Only ASCII letters change, whatever the locale: "pager" leads to QV_PAGER.
  for (char& c : var) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (std::string v = env(var.c_str()); !v.empty()) return v;
  if (!dir_) return std::string();
  std::string path = joinPath(*dir_, kConfigFileName);
  auto text = readFileIfExists(path);
  if (!text) return text.error();
  auto state = parseConfigFile(*text);
  if (!state) return state.error();
  // An empty host is the default web host here; the default host stored in auth.json is not
  // consulted.
  auto h = state->hosts.find(hostOrDefault(host));
  if (h == state->hosts.end()) return std::string();
  auto v = h->second.find(*k);
  return v == h->second.end() ? std::string() : v->second;
}

ConfigEntry FileConfig::gitProtocol(std::string_view host) const {
  if (std::string v = env("QV_GIT_PROTOCOL"); !v.empty()) return entry(std::move(v), kSourceEnvironment);
  if (std::string v = auth_.storedGitProtocol(host); !v.empty()) return entry(std::move(v), kSourceConfig);
  return entry("https", kSourceDefault);
}

Status FileConfig::set(std::string_view host, std::string_view key, std::string_view value) {
  auto k = normalizeConfigKey(key);
  if (!k) return k.error();
  std::string h = hostOrDefault(host);
  auto written = updateFile(dir_, kConfigFileName,
                            [&](const std::optional<std::string>& cur) -> Result<std::optional<std::string>> {
                              auto state = parseConfigFile(cur);
                              if (!state) return state.error();
                              HostSettings& settings = state->hosts[h];
                              // Only the key goes; a host left without settings stays in the file
                              // as an empty object.
                              if (value.empty()) settings.erase(*k);
                              else settings[*k] = std::string(value);
                              return std::optional<std::string>(encodeConfigState(*state));
                            });
  if (!written) return written.error();
  return okStatus();
}

Status FileConfig::write() {
  if (!dir_) return Error::make(std::string(kNoConfigDirMessage));
  if (auto st = files::makePrivateDirectory(*dir_); !st) return st;
  // The directory may have existed before with wider permissions, so its mode is set in any case.
  if (::chmod(dir_->c_str(), 0700) != 0) {
    return Error::make(fmt::format("chmod {}: {}", *dir_, std::strerror(errno)));
  }
  auto written = updateFile(dir_, kConfigFileName,
                            [&](const std::optional<std::string>& cur) -> Result<std::optional<std::string>> {
                              auto state = parseConfigFile(cur);
                              if (!state) return state.error();
                              // Bytes are returned even when no setting differs, so an existing
                              // file is rewritten and a missing one is created holding only the
                              // version.
                              return std::optional<std::string>(encodeConfigState(*state));
                            });
  if (!written) return written.error();
  return okStatus();
}

// Neither view caches file contents, so separate objects on one directory see each other's changes
// at the next call.
std::unique_ptr<Config> newConfig() { return std::make_unique<FileConfig>(configDir()); }

std::unique_ptr<AuthConfig> newAuthConfig() { return std::make_unique<FileAuthConfig>(configDir()); }

}  // namespace qv::config
