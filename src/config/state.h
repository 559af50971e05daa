#pragma once
// The records stored in config.json and auth.json, and their file form.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv::config {

inline constexpr std::string_view kConfigFileName = "config.json";
inline constexpr std::string_view kAuthFileName = "auth.json";

// Settings of one host: key ("browser", "editor", "pager") to value.
using HostSettings = std::map<std::string, std::string>;

struct ConfigState {
  int64_t version = 1;
  std::map<std::string, HostSettings> hosts;
};

struct UserState {
  std::string token;
  std::string gitProtocol;
};

struct HostState {
  std::string activeUser;
  std::map<std::string, UserState> users;
};

struct AuthState {
  int64_t version = 1;
  std::string defaultHost;
  std::map<std::string, HostState> hosts;
};

// Parsing keeps only the known members (and every key of a host's settings).
// Error messages never quote the file's text, which may hold tokens.
Result<ConfigState> parseConfigState(std::string_view text);
Result<AuthState> parseAuthState(std::string_view text);

// Two-space indented JSON, record members in declared order, dictionary keys
// in byte order, version 1, no trailing newline.
std::string encodeConfigState(const ConfigState& state);
std::string encodeAuthState(const AuthState& state);

}  // namespace qv::config
