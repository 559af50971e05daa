#pragma once
// Configuration (config.json: per-host browser, editor and pager) and
// credentials (auth.json: users and tokens per host, the default host), with
// environment variables taking precedence over both files.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/hosts.h"
#include "config/trusted_host.h"
#include "core/result.h"

namespace qv::config {

inline constexpr std::string_view kSourceEnvironment = "environment";
inline constexpr std::string_view kSourceConfig = "config";
inline constexpr std::string_view kSourceDefault = "default";

// A resolved setting and where it came from ("environment", "config", "default").
struct ConfigEntry {
  std::string value;
  std::string source;
};

// A token and where it came from ("QV_TOKEN", "QUARVEL_TOKEN", "config"; empty
// when there is no token).
struct TokenEntry {
  std::string token;
  std::string source;
};

// The credential view. Every call reads auth.json again.
class AuthConfig {
 public:
  virtual ~AuthConfig() = default;

  // QV_TOKEN, then QUARVEL_TOKEN (whatever the host), then storedToken(host).
  virtual TokenEntry activeToken(std::string_view host) const = 0;
  // The host's active user; empty for an unknown host. A damaged file is an error.
  virtual Result<std::string> activeUser(std::string_view host) const = 0;
  // QV_HOST, then the stored default host, then the default web host.
  virtual ConfigEntry defaultHost() const = 0;
  bool hasActiveToken(std::string_view host) const { return !activeToken(host).token.empty(); }
  // Default web host, QV_HOST and every stored host; sorted, without duplicates.
  virtual std::vector<std::string> hosts() const = 0;
  // Stores the token of `user` on `host` and makes both active and default.
  // Gives whether anything changed; an unchanged file is not rewritten.
  virtual Result<bool> login(std::string_view host, std::string_view user, std::string_view token,
                             std::string_view gitProtocol, bool secureStorage) = 0;
  // Removes `user` (empty: the active user) from `host` (empty: default web host).
  virtual Status logout(std::string_view host, std::string_view user) = 0;
  // The stored token of the host's active user, source "config"; empty if none.
  // Empty host: the stored default host, else the default web host.
  virtual TokenEntry storedToken(std::string_view host) const = 0;
  virtual Status switchUser(std::string_view host, std::string_view user) = 0;
};

// The configuration view. Every call reads its file again.
class Config {
 public:
  virtual ~Config() = default;

  virtual AuthConfig& authentication() = 0;
  // QV_BROWSER, then the stored "browser", then empty.
  ConfigEntry browser(std::string_view host) const;
  // QV_EDITOR, EDITOR, then the stored "editor", then "vim".
  ConfigEntry editor(std::string_view host) const;
  // `key` is trimmed and lower-cased and must be browser, editor or pager.
  // QV_<KEY> wins over the file; empty host means the default web host.
  virtual Result<std::string> get(std::string_view host, std::string_view key) const = 0;
  // QV_GIT_PROTOCOL, then the active user's stored protocol, then "https".
  virtual ConfigEntry gitProtocol(std::string_view host) const = 0;
  // QV_PAGER, PAGER, then the stored "pager", then "less".
  ConfigEntry pager(std::string_view host) const;
  enum class FileErrors { Fail, Ignore };
  // The value the program uses for `key`, as above, except that for the
  // browser BROWSER follows the stored value. With FileErrors::Fail a
  // config.json that cannot be read is an error instead of no value.
  Result<ConfigEntry> setting(std::string_view host, std::string_view key,
                              FileErrors fileErrors = FileErrors::Fail) const;
  // Stores `value` under `key`; an empty value removes the key.
  virtual Status set(std::string_view host, std::string_view key, std::string_view value) = 0;
  // Creates the directory (0700) and rewrites config.json in normal form.
  virtual Status write() = 0;
};

// QV_CONFIG_DIR, else $HOME/.config/qv; nullopt when neither is known. Then
// reads find no files and writes fail.
std::optional<std::string> configDir();

// "config key is required" / "unsupported config key" / the normalised key.
Result<std::string> normalizeConfigKey(std::string_view key);
// The keys config.json may hold for a host, in order.
inline constexpr std::string_view kConfigKeys[] = {"browser", "editor", "pager"};

class FileAuthConfig final : public AuthConfig {
 public:
  explicit FileAuthConfig(std::optional<std::string> dir) : dir_(std::move(dir)) {}

  TokenEntry activeToken(std::string_view host) const override;
  Result<std::string> activeUser(std::string_view host) const override;
  ConfigEntry defaultHost() const override;
  std::vector<std::string> hosts() const override;
  Result<bool> login(std::string_view host, std::string_view user, std::string_view token,
                     std::string_view gitProtocol, bool secureStorage) override;
  Status logout(std::string_view host, std::string_view user) override;
  TokenEntry storedToken(std::string_view host) const override;
  Status switchUser(std::string_view host, std::string_view user) override;

  // The stored git protocol of the host's active user (host as in storedToken);
  // empty when unknown or unreadable.
  std::string storedGitProtocol(std::string_view host) const;

 private:
  std::optional<std::string> dir_;
};

class FileConfig final : public Config {
 public:
  explicit FileConfig(std::optional<std::string> dir) : dir_(dir), auth_(std::move(dir)) {}

  AuthConfig& authentication() override { return auth_; }
  Result<std::string> get(std::string_view host, std::string_view key) const override;
  ConfigEntry gitProtocol(std::string_view host) const override;
  Status set(std::string_view host, std::string_view key, std::string_view value) override;
  Status write() override;

 private:
  std::optional<std::string> dir_;
  FileAuthConfig auth_;
};

// Both views on the directory that configDir() names.
std::unique_ptr<Config> newConfig();
std::unique_ptr<AuthConfig> newAuthConfig();

}  // namespace qv::config
