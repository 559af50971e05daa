#pragma once
// Repository, branch and commit statistics endpoints.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/records/commit.h"
#include "api/records/repository.h"
#include "api/records/requests.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

// Query of a repository listing: texts are sent trimmed when not blank,
// numbers when above 0.
struct ListReposOptions {
  std::string visibility;
  std::string affiliation;
  std::string type;
  std::string sort;
  std::string direction;
  int64_t perPage = 0;
  int64_t page = 0;
};

// Filters of the commit statistics; empty texts and false are not sent.
struct CommitStatisticsOptions {
  std::string branch;
  std::string author;
  bool onlySelf = false;
  std::string since;
  std::string until;
};

Result<Repository> getRepo(Client& client, const Repo& repo);
// The signed-in user's repositories; one page, as the query asks.
Result<List<Repository>> listUserRepos(Client& client, const ListReposOptions& opts = {});
// An organisation's repositories; the organisation is one escaped path segment.
Result<List<Repository>> listOrgRepos(Client& client, std::string_view org, const ListReposOptions& opts = {});
Result<Repository> createRepo(Client& client, const CreateRepoOptions& opts);
Result<Repository> createOrgRepo(Client& client, std::string_view org, const CreateRepoOptions& opts);
// The new fork under the signed-in account.
Result<Repository> forkRepo(Client& client, const Repo& repo);
Status deleteRepo(Client& client, const Repo& repo);
// The branch name is one escaped path segment (a "/" inside it is encoded).
Status deleteBranch(Client& client, const Repo& repo, std::string_view branch);
Result<CommitStatistics> getCommitStatistics(Client& client, const Repo& repo, const CommitStatisticsOptions& opts = {});

// The request paths, exposed for their tests.
std::string repoListPath(std::string_view base, const ListReposOptions& opts);
Result<std::string> commitStatisticsPath(const Repo& repo, const CommitStatisticsOptions& opts);

}  // namespace qv::api
