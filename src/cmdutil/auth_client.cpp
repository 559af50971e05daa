/*
 * Combines the configured host, its token and an HTTP client into an API client, and optionally
 * pairs it with a repository. Each step returns its error at once, so later steps run only with a
 * checked host and a token that isn't empty.
 */
#include "cmdutil/auth_client.h"

#include "api/client.h"
#include "cmdutil/repo_target.h"

#include "config/config.h"

namespace qv::cmdutil {

Result<std::string> activeHost() { return config::normalizeTrustedHost(config::newAuthConfig()->defaultHost().value); }

std::string linkHost() {
  auto host = activeHost();
  return host ? *host : std::string(config::kDefaultWebHost);
}

Result<std::shared_ptr<api::Client>> authenticatedClient(std::shared_ptr<api::HttpClient> http) {
  auto auth = config::newAuthConfig();
  auto host = config::normalizeTrustedHost(auth->defaultHost().value);
  if (!host) return host.error();
  // A token from the environment is considered only for the default web host, which keeps it from
  // being sent to another configured host.
  config::TokenEntry token =
      *host == config::kDefaultWebHost ? auth->activeToken(*host) : auth->storedToken(*host);
  if (token.token.empty()) return Error::cli(ExitCode::Auth, "not authenticated. Run: qv auth login");
  return std::make_shared<api::Client>(std::move(http), api::apiHostFor(*host), std::move(token.token),
                                       std::move(token.source));
}

Result<std::shared_ptr<api::Client>> authenticatedClientFromFactory(const Factory& f) {
  if (!f.httpClient) return Error::make("missing HTTP client factory");
  auto http = f.httpClient();
  if (!http) return Error::wrap("failed to create HTTP client", http.error());
  auto client = authenticatedClient(*http);
  // Set only if the factory supplies a maker for download clients; without one the client is
  // returned as built.
  if (client && f.downloadHttpClient) (*client)->setTransferClientMaker(f.downloadHttpClient);
  return client;
}

// The client comes first, so a user who isn't logged in sees that error before any about the
// repository.
Result<ClientAndRepo> clientAndRepo(const Factory& f, const std::string& repoFlag) {
  auto client = authenticatedClientFromFactory(f);
  if (!client) return client.error();
  auto repo = targetRepo(f, repoFlag);
  if (!repo) return repo.error();
  return ClientAndRepo{*client, std::move(*repo)};
}

Result<ClientAndRepo> clientAndNamedRepo(const Factory& f, const std::string& repoFlag) {
  auto client = authenticatedClientFromFactory(f);
  if (!client) return client.error();
  // parseRepo sees only the given text, so the working copy is never consulted here.
  auto repo = parseRepo(repoFlag);
  if (!repo) return repo.error();
  return ClientAndRepo{*client, std::move(*repo)};
}

}  // namespace qv::cmdutil
