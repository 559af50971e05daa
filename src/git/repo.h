#pragma once
// A repository on the hosting service, and the three ways users and git
// remotes write one: "owner/repo", an http(s) address and a "git@" scp address.
#include <string>
#include <string_view>

#include "config/hosts.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::git {

// The web host used when a reference carries none.
using config::kDefaultWebHost;

using qv::Repo;

// Clone address: "git@host:owner/name.git" for exactly "ssh", otherwise https;
// the default web host when the reference carries none.
std::string gitURL(const Repo& repo, std::string_view protocol);
// "https://host/owner/name"
std::string webURL(const Repo& repo);

// Accepts "owner/repo[.git]", "http(s)://host/owner/repo[.git]" and
// "git@host:owner/repo[.git]"; only the last may name a sub-group
// ("git@host:group/sub/repo.git": owner "group", name "sub/repo").
Result<Repo> parseRepo(std::string_view ref);
Result<Repo> parseHTTPURL(std::string_view url);
Result<Repo> parseSSHURL(std::string_view addr);

}  // namespace qv::git
