#pragma once
// Commit endpoints.
#include <cstdint>
#include <string>

#include "api/records/commit.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

// Query of a commit listing: texts are sent when not empty, numbers when above 0.
struct ListCommitsOptions {
  std::string path;
  std::string sha;
  int64_t page = 0;
  int64_t perPage = 0;
};

// One page of the repository's commits, newest first as the service sends them.
Result<List<RepositoryCommit>> listCommits(Client& client, const Repo& repo, const ListCommitsOptions& opts = {});

}  // namespace qv::api
