#pragma once
// A repository on the hosting service, and the three ways users and git
// remotes write one: "owner/repo", an http(s) address and a "git@" scp address.
#include <string>
#include <string_view>

#include "config/hosts.h"
#include "core/result.h"

namespace qv::git {

// The web host used when a reference carries none.
using config::kDefaultWebHost;

struct Repo {
  std::string owner;
  std::string name;  // without a trailing ".git"
  std::string host;  // empty for the short form

  // Clone address: "git@host:owner/name.git" for exactly "ssh", otherwise https.
  std::string gitURL(std::string_view protocol) const;
  // "https://host/owner/name"
  std::string url() const;
  // "owner/name"
  std::string string() const;

  bool operator==(const Repo&) const = default;
};

// Accepts "owner/repo[.git]", "http(s)://host/owner/repo[.git]" and
// "git@host:owner/repo[.git]".
Result<Repo> parseRepo(std::string_view ref);
Result<Repo> parseHTTPURL(std::string_view url);
Result<Repo> parseSSHURL(std::string_view addr);

}  // namespace qv::git
