#pragma once
// Commit and commit comment endpoints.
#include <cstdint>
#include <string>
#include <string_view>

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

// Paging of a commit comment listing; nothing is sent unless perPage is above 0.
struct ListCommitCommentsOptions {
  int64_t page = 0;
  int64_t perPage = 0;
  std::string order;  // asc or desc; only the repository-wide listing sends it
};

// `showDiff` asks the service to include the changed files.
Result<RepositoryCommit> getCommit(Client& client, const Repo& repo, std::string_view sha, bool showDiff);
// The diff and the patch of a commit, as the service writes them.
Result<std::string> getCommitDiff(Client& client, const Repo& repo, std::string_view sha);
Result<std::string> getCommitPatch(Client& client, const Repo& repo, std::string_view sha);

Result<CommitComment> createCommitComment(Client& client, const Repo& repo, std::string_view sha,
                                          const std::string& body);
// The service answers one comment or a list holding it; an empty list is
// "commit comment <id> not found".
Result<CommitComment> getCommitComment(Client& client, const Repo& repo, std::string_view id);
Result<CommitComment> updateCommitComment(Client& client, const Repo& repo, std::string_view id,
                                          const std::string& body);
// One page of the repository's commit comments (null options: no query).
Result<List<CommitComment>> listCommitComments(Client& client, const Repo& repo, const ListCommitCommentsOptions* opts);
// One page of the comments of one commit; the order is never sent.
Result<List<CommitComment>> listCommentsForCommit(Client& client, const Repo& repo, std::string_view sha,
                                                  const ListCommitCommentsOptions* opts);

}  // namespace qv::api
