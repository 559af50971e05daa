/*
 * Converts the text of config.json and auth.json to in-memory state and back. Parsing builds a
 * JSON document, checks that its top level is an object or null, then copies members out one by
 * one, stopping with an error at the first wrong type. Encoding writes only the members it knows,
 * so a new field must be added to both the parse and the encode function, or the next rewrite of
 * the file loses it.
 */
#include "config/state.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

namespace qv::config {
namespace {

using Doc = nlohmann::json;

// The parser's own description, without the "last read" excerpt of the input.
Error parseError(const nlohmann::json::exception& e) {
  std::string msg = e.what();
  // Cuts the library's prefix: "[json.exception.parse_error.101] parse error" becomes "parse
  // error".
  if (size_t close = msg.find("] "); msg.starts_with("[json.exception.") && close != std::string::npos) {
    msg.erase(0, close + 2);
  }
  // The excerpt quotes the input, which for auth.json may include part of a token; everything from
  // there to the end is cut.
  if (size_t excerpt = msg.find("; last read:"); excerpt != std::string::npos) msg.resize(excerpt);
  return Error::make(std::move(msg));
}

// The library reports bad input by throwing; the exception ends here and becomes an error result.
// Empty text is bad input too, not an empty state.
Result<Doc> parseDocument(std::string_view text) {
  try {
    return Doc::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return parseError(e);
  }
}

Error typeError(std::string_view where, std::string_view want) {
  return Error::make(fmt::format("cannot read {}: expected {}", where, want));
}

// A null member counts as absent, as if it had not been written.
const Doc* member(const Doc& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  // Points into `obj`, so the parsed document must outlive the result.
  return &*it;
}

Status readString(const Doc& obj, const char* key, std::string_view where, std::string& out) {
  const Doc* v = member(obj, key);
  // An absent member leaves `out` as the caller set it.
  if (!v) return okStatus();
  if (!v->is_string()) return typeError(where, "a string");
  out = v->get<std::string>();
  return okStatus();
}

Status readVersion(const Doc& obj, int64_t& out) {
  const Doc* v = member(obj, "version");
  if (v) {
    // Tested first because is_number_integer() is true for unsigned values too. The parser holds
    // non-negative integers as unsigned, so 9223372036854775808, one above INT64_MAX, is rejected
    // here instead of turning negative in the cast.
    if (v->is_number_unsigned()) {
      if (v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return typeError("version", "an integer");
      out = static_cast<int64_t>(v->get<uint64_t>());
    } else if (v->is_number_integer()) {
      out = v->get<int64_t>();
    } else {
      return typeError("version", "an integer");
    }
  }
  // Zero, whether written in the file or left from the caller, is taken as version 1.
  if (out == 0) out = 1;
  return okStatus();
}

// The document's top level: an object, or null for an empty state.
Result<const Doc*> topObject(const Doc& doc) {
  // A null pointer inside a successful result stands for an empty state; callers test it before
  // the second dereference.
  if (doc.is_null()) return static_cast<const Doc*>(nullptr);
  if (!doc.is_object()) return typeError("file", "an object");
  return &doc;
}

std::string finish(const Json& j) {
  std::string out = jsonIndented(j);
  // The last character goes unchecked, so jsonIndented must end its text with a newline, or the
  // closing brace would be lost.
  out.pop_back();  // the files end without a newline
  return out;
}

}  // namespace

Result<ConfigState> parseConfigState(std::string_view text) {
  auto doc = parseDocument(text);
  if (!doc) return doc.error();
  auto top = topObject(*doc);
  if (!top) return top.error();
  ConfigState state;
  if (!*top) return state;
  const Doc& obj = **top;
  if (auto st = readVersion(obj, state.version); !st) return st.error();
  if (const Doc* hosts = member(obj, "hosts")) {
    if (!hosts->is_object()) return typeError("hosts", "an object");
    for (const auto& [host, settings] : hosts->items()) {
      // The entry is made before the value is examined, so a host with null settings is still
      // kept.
      HostSettings& out = state.hosts[host];
      if (settings.is_null()) continue;
      if (!settings.is_object()) return typeError("settings of a host", "an object");
      for (const auto& [key, value] : settings.items()) {
        // Kept as an empty string, which resolve() passes over like a missing setting.
        if (value.is_null()) { out[key]; continue; }
        if (!value.is_string()) return typeError("a host setting", "a string");
        // Keys are not compared with kConfigKeys, so an unknown one with a string value survives a
        // rewrite.
        out[key] = value.get<std::string>();
      }
    }
  }
  return state;
}

Result<AuthState> parseAuthState(std::string_view text) {
  auto doc = parseDocument(text);
  if (!doc) return doc.error();
  auto top = topObject(*doc);
  if (!top) return top.error();
  AuthState state;
  if (!*top) return state;
  const Doc& obj = **top;
  if (auto st = readVersion(obj, state.version); !st) return st.error();
  if (auto st = readString(obj, "default_host", "default_host", state.defaultHost); !st) return st.error();
  const Doc* hosts = member(obj, "hosts");
  if (!hosts) return state;
  if (!hosts->is_object()) return typeError("hosts", "an object");
  for (const auto& [host, record] : hosts->items()) {
    HostState& h = state.hosts[host];
    if (record.is_null()) continue;
    if (!record.is_object()) return typeError("a host record", "an object");
    // Nothing here checks that this name appears under "users", so lookups must allow for an
    // active user without a record.
    if (auto st = readString(record, "active_user", "active_user", h.activeUser); !st) return st.error();
    const Doc* users = member(record, "users");
    if (!users) continue;
    if (!users->is_object()) return typeError("users", "an object");
    for (const auto& [name, user] : users->items()) {
      UserState& u = h.users[name];
      if (user.is_null()) continue;
      if (!user.is_object()) return typeError("a user record", "an object");
      if (auto st = readString(user, "token", "token", u.token); !st) return st.error();
      if (auto st = readString(user, "git_protocol", "git_protocol", u.gitProtocol); !st) return st.error();
    }
  }
  return state;
}

std::string encodeConfigState(const ConfigState& state) {
  Json j = Json::object();
  j["version"] = 1;
  if (!state.hosts.empty()) {
    Json hosts = Json::object();
    for (const auto& [host, settings] : state.hosts) {
      Json s = Json::object();
      for (const auto& [key, value] : settings) s[key] = value;
      hosts[host] = std::move(s);
    }
    j["hosts"] = std::move(hosts);
  }
  return finish(j);
}

std::string encodeAuthState(const AuthState& state) {
  Json j = Json::object();
  j["version"] = 1;
  // Left out when empty, since the parser reads an absent member as empty.
  if (!state.defaultHost.empty()) j["default_host"] = state.defaultHost;
  if (!state.hosts.empty()) {
    Json hosts = Json::object();
    for (const auto& [name, host] : state.hosts) {
      Json h = Json::object();
      if (!host.activeUser.empty()) h["active_user"] = host.activeUser;
      if (!host.users.empty()) {
        Json users = Json::object();
        for (const auto& [login, user] : host.users) {
          Json u = Json::object();
          // Written even when empty, so each encoded user record has a token member; the protocol
          // appears only when set.
          u["token"] = user.token;
          if (!user.gitProtocol.empty()) u["git_protocol"] = user.gitProtocol;
          users[login] = std::move(u);
        }
        h["users"] = std::move(users);
      }
      hosts[name] = std::move(h);
    }
    j["hosts"] = std::move(hosts);
  }
  return finish(j);
}

}  // namespace qv::config
