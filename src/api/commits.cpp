#include "api/commits.h"

#include "api/endpoint.h"

namespace qv::api {

Result<List<RepositoryCommit>> listCommits(Client& client, const Repo& repo, const ListCommitsOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  Form q;
  addNonEmpty(q, "path", opts.path);
  addNonEmpty(q, "sha", opts.sha);
  addPositive(q, "page", opts.page);
  addPositive(q, "per_page", opts.perPage);
  return restList<RepositoryCommit>(client, "GET", withQuery(*base + "/commits", q), nullptr);
}

}  // namespace qv::api
