#include "config/config.h"

#include <sys/stat.h>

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

// Resolves preference `key` (already normalised) for Browser/Editor/Pager: the
// environment variables in order, then the file, then the fallback.
ConfigEntry resolve(const Config& cfg, std::string_view host, std::initializer_list<const char*> vars,
                    std::string_view key, std::string_view fallback) {
  for (const char* var : vars) {
    if (std::string v = env(var); !v.empty()) return entry(std::move(v), kSourceEnvironment);
  }
  auto stored = cfg.get(host, key);
  if (stored && !stored->empty()) return entry(std::move(*stored), kSourceConfig);
  return entry(std::string(fallback), kSourceDefault);
}

}  // namespace

std::optional<std::string> configDir() {
  if (std::string dir = env("QV_CONFIG_DIR"); !dir.empty()) return dir;
  if (std::string home = env("HOME"); !home.empty()) return joinPath(home, ".config/qv");
  return std::nullopt;
}

Result<std::string> normalizeConfigKey(std::string_view key) {
  std::string k = strings::toLower(strings::trimUnicodeSpace(key));
  if (k.empty()) return Error::make("config key is required");
  if (k != "browser" && k != "editor" && k != "pager") return Error::make("unsupported config key");
  return k;
}

ConfigEntry Config::browser(std::string_view host) const {
  return resolve(*this, host, {"QV_BROWSER"}, "browser", "");
}

ConfigEntry Config::editor(std::string_view host) const {
  return resolve(*this, host, {"QV_EDITOR", "EDITOR"}, "editor", "vim");
}

ConfigEntry Config::pager(std::string_view host) const {
  return resolve(*this, host, {"QV_PAGER", "PAGER"}, "pager", "less");
}

Result<std::string> FileConfig::get(std::string_view host, std::string_view key) const {
  auto k = normalizeConfigKey(key);
  if (!k) return k.error();
  std::string var = "QV_" + *k;
  for (char& c : var) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (std::string v = env(var.c_str()); !v.empty()) return v;
  if (!dir_) return std::string();
  std::string path = joinPath(*dir_, kConfigFileName);
  auto text = readFileIfExists(path);
  if (!text) return text.error();
  auto state = parseConfigFile(*text);
  if (!state) return state.error();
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
  if (::chmod(dir_->c_str(), 0700) != 0) {
    return Error::make(fmt::format("chmod {}: {}", *dir_, std::strerror(errno)));
  }
  auto written = updateFile(dir_, kConfigFileName,
                            [&](const std::optional<std::string>& cur) -> Result<std::optional<std::string>> {
                              auto state = parseConfigFile(cur);
                              if (!state) return state.error();
                              return std::optional<std::string>(encodeConfigState(*state));
                            });
  if (!written) return written.error();
  return okStatus();
}

std::unique_ptr<Config> newConfig() { return std::make_unique<FileConfig>(configDir()); }

std::unique_ptr<AuthConfig> newAuthConfig() { return std::make_unique<FileAuthConfig>(configDir()); }

}  // namespace qv::config
