#pragma once
// Turns an HTTP client into an API client for the configured host and its token.
#include <memory>
#include <string>

#include "cmdutil/factory.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {
class Client;
class HttpClient;
}  // namespace qv::api

namespace qv::cmdutil {

// The host the commands work against: QV_HOST, the stored default host, or
// the default web host, checked by normalizeTrustedHost.
Result<std::string> activeHost();
// The host of the web addresses the program builds itself: activeHost, or the
// default web host when that fails (after a client was made it cannot: both
// read the same setting).
std::string linkHost();

// Host: QV_HOST, the stored default host, or the default web host (checked).
// Token: environment tokens only for the default web host, else the stored one.
Result<std::shared_ptr<api::Client>> authenticatedClient(std::shared_ptr<api::HttpClient> http);
Result<std::shared_ptr<api::Client>> authenticatedClientFromFactory(const Factory& f);

// The authenticated client, then the repository from --repo or the working copy.
struct ClientAndRepo {
  std::shared_ptr<api::Client> client;
  Repo repo;
};
Result<ClientAndRepo> clientAndRepo(const Factory& f, const std::string& repoFlag);
// The same for commands that take the repository from --repo only (empty is a usage error).
Result<ClientAndRepo> clientAndNamedRepo(const Factory& f, const std::string& repoFlag);

}  // namespace qv::cmdutil
