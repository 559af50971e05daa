#include "api/repos.h"

#include "api/endpoint.h"

namespace qv::api {

Result<Repository> getRepo(Client& client, const Repo& repo) {
  auto path = repoPath(repo);
  if (!path) return path.error();
  return restRecord<Repository>(client, "GET", *path, nullptr);
}

Status deleteBranch(Client& client, const Repo& repo, std::string_view branch) {
  auto path = repoPath(repo);
  if (!path) return path.error();
  auto seg = pathSegment(branch);
  if (!seg) return Error::wrap("invalid branch name", seg.error());
  return client.rest("DELETE", *path + "/branches/" + *seg, nullptr, static_cast<Json*>(nullptr));
}

}  // namespace qv::api
