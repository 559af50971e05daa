/*
 * Answers who is logged in where, and with which token, from environment variables and auth.json,
 * and changes that file on login, logout and switch. Readers load and parse the file afresh on
 * each call. Writers pass an edit callback to updateAuth, which runs it on the parsed state and
 * stores the text it returns. An empty host differs between the two: token and user lookups try
 * the stored default host first, whereas writers go straight to the default web host.
 */
#include "config/config.h"

#include <algorithm>
#include <set>

#include "config/file_store.h"
#include "config/internal.h"
#include "config/state.h"

namespace qv::config {
namespace {

// A missing file is a valid empty state, so a first login needs no auth.json; a file that exists
// but has no content is a JSON parse error.
Result<AuthState> parseAuthFile(const std::optional<std::string>& text) {
  if (!text) return AuthState{};
  auto state = parseAuthState(*text);
  return state;  // a parse error goes up unchanged
}

Result<AuthState> loadAuth(const std::optional<std::string>& dir) {
  if (!dir) return AuthState{};
  std::string path = joinPath(*dir, kAuthFileName);
  auto text = readFileIfExists(path);
  if (!text) return text.error();
  return parseAuthFile(*text);
}

// The host that the read operations look at: the argument, else the stored
// default host, else the default web host.
std::string resolveHost(const AuthState& state, std::string_view host) {
  if (!host.empty()) return std::string(host);
  if (!state.defaultHost.empty()) return state.defaultHost;
  return std::string(kDefaultWebHost);
}

// The active user's record of the resolved host, or nullptr.
const UserState* activeUserState(const AuthState& state, std::string_view host) {
  // The result points into `state`, so callers copy what they need while their own state is still
  // alive.
  auto h = state.hosts.find(resolveHost(state, host));
  if (h == state.hosts.end() || h->second.activeUser.empty()) return nullptr;
  auto u = h->second.users.find(h->second.activeUser);
  return u == h->second.users.end() ? nullptr : &u->second;
}

// std::map keeps names sorted, so this is the smallest in byte order, whatever the order of
// logins.
std::string firstUsername(const std::map<std::string, UserState>& users) {
  return users.empty() ? std::string() : users.begin()->first;
}

using Edit = std::function<Result<std::optional<std::string>>(AuthState&)>;

// One locked read-modify-write cycle of auth.json.
Status updateAuth(const std::optional<std::string>& dir, const Edit& edit) {
  auto written = updateFile(dir, kAuthFileName,
                            [&](const std::optional<std::string>& cur) -> Result<std::optional<std::string>> {
                              auto state = parseAuthFile(cur);
                              // A damaged file stops the cycle before the edit runs, so it is not
                              // overwritten with a fresh state.
                              if (!state) return state.error();
                              return edit(*state);
                            });
  if (!written) return written.error();
  return okStatus();
}

}  // namespace

TokenEntry FileAuthConfig::activeToken(std::string_view host) const {
  // A variable that supplies the token ends the search before auth.json is opened, so a damaged
  // file has no effect then.
  if (std::string t = env("QV_TOKEN"); !t.empty()) return {std::move(t), "QV_TOKEN"};
  if (std::string t = env("QUARVEL_TOKEN"); !t.empty()) return {std::move(t), "QUARVEL_TOKEN"};
  return storedToken(host);
}

Result<std::string> FileAuthConfig::activeUser(std::string_view host) const {
  auto state = loadAuth(dir_);
  if (!state) return state.error();
  // Gives the recorded name even when no user record matches it, unlike activeUserState, which
  // would yield nullptr.
  auto h = state->hosts.find(resolveHost(*state, host));
  if (h == state->hosts.end()) return std::string();
  return h->second.activeUser;
}

ConfigEntry FileAuthConfig::defaultHost() const {
  if (std::string h = env("QV_HOST"); !h.empty()) return {std::move(h), std::string(kSourceEnvironment)};
  auto state = loadAuth(dir_);
  if (state && !state->defaultHost.empty()) return {state->defaultHost, std::string(kSourceConfig)};
  return {std::string(kDefaultWebHost), std::string(kSourceDefault)};
}

std::vector<std::string> FileAuthConfig::hosts() const {
  auto state = loadAuth(dir_);
  if (!state) return {std::string(kDefaultWebHost)};
  std::set<std::string> all{std::string(kDefaultWebHost)};
  if (std::string h = env("QV_HOST"); !h.empty()) all.insert(std::move(h));
  for (const auto& entry : state->hosts) all.insert(entry.first);
  return {all.begin(), all.end()};
}

TokenEntry FileAuthConfig::storedToken(std::string_view host) const {
  auto state = loadAuth(dir_);
  // An unreadable file and a missing token look the same to the caller: both fields are empty.
  if (!state) return {};
  const UserState* user = activeUserState(*state, host);
  if (!user || user->token.empty()) return {};
  return {user->token, std::string(kSourceConfig)};
}

std::string FileAuthConfig::storedGitProtocol(std::string_view host) const {
  auto state = loadAuth(dir_);
  if (!state) return {};
  const UserState* user = activeUserState(*state, host);
  return user ? user->gitProtocol : std::string();
}

Result<bool> FileAuthConfig::login(std::string_view host, std::string_view user, std::string_view token,
                                   std::string_view gitProtocol, bool secureStorage) {
  if (user.empty() || token.empty()) return Error::make("username and token are required");
  if (secureStorage) return Error::make("secure storage is not supported yet");
  const std::string h = hostOrDefault(host);
  const std::string name(user);
  // The default is filled in before comparing, so logging in again without a protocol over a
  // stored "ssh" counts as a change to "https".
  const std::string protocol = gitProtocol.empty() ? std::string("https") : std::string(gitProtocol);
  bool changed = false;
  auto st = updateAuth(dir_, [&](AuthState& state) -> Result<std::optional<std::string>> {
    // May add an empty host record, but only to the in-memory state, which is discarded when
    // nothing is written.
    HostState& hs = state.hosts[h];
    auto existing = hs.users.find(name);
    // Must be worked out before the edits below, and the end() test must precede the uses of
    // `existing`. updateFile can run this callback twice, so `changed` is assigned afresh on each
    // run and the last run decides what login returns.
    changed = state.defaultHost != h || hs.activeUser != name || existing == hs.users.end() ||
              existing->second.token != token || existing->second.gitProtocol != protocol;
    if (!changed) return std::optional<std::string>();
    hs.users[name] = UserState{std::string(token), protocol};
    hs.activeUser = name;
    state.defaultHost = h;
    return std::optional<std::string>(encodeAuthState(state));
  });
  if (!st) return st.error();
  return changed;
}

Status FileAuthConfig::logout(std::string_view host, std::string_view user) {
  const std::string h = hostOrDefault(host);
  return updateAuth(dir_, [&](AuthState& state) -> Result<std::optional<std::string>> {
    auto it = state.hosts.find(h);
    if (it == state.hosts.end()) return std::optional<std::string>();
    HostState& hs = it->second;
    const std::string name = user.empty() ? hs.activeUser : std::string(user);
    if (name.empty()) return std::optional<std::string>();
    hs.users.erase(name);
    if (!hs.users.empty()) {
      // Another user takes over only when the active one left: with "ann" and "bob" stored and
      // "bob" active, removing "bob" makes "ann" active.
      if (hs.activeUser == name) hs.activeUser = firstUsername(hs.users);
    } else {
      // The host record goes with its last user; `hs` refers into it and must not be used after
      // this. Clearing a matching default host sends later lookups back to the default web host.
      state.hosts.erase(it);
      if (state.defaultHost == h) state.defaultHost.clear();
    }
    return std::optional<std::string>(encodeAuthState(state));
  });
}

Status FileAuthConfig::switchUser(std::string_view host, std::string_view user) {
  const std::string h = hostOrDefault(host);
  return updateAuth(dir_, [&](AuthState& state) -> Result<std::optional<std::string>> {
    auto it = state.hosts.find(h);
    if (it == state.hosts.end()) return Error::make("host not found");
    // Checked before the assignments, so a switch cannot leave an active user without a record.
    if (!it->second.users.contains(std::string(user))) return Error::make("user not found");
    it->second.activeUser = std::string(user);
    state.defaultHost = h;
    return std::optional<std::string>(encodeAuthState(state));
  });
}

}  // namespace qv::config
