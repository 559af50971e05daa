#pragma once
// Pull requests over the store: opening one (for the create route and the
// seed alike) and reading its commits and changes from git.
#include <string>

#include "core/json_text.h"
#include "testkit/service/git_repo.h"
#include "testkit/service/store.h"

namespace qv::testsvc {

// What opening a pull request needs.
struct PullDraft {
  std::string title;
  std::string body;
  std::string head;
  std::string base;
  std::string headRepo;  // "owner/name" of a fork holding the head; empty: the same repository
  std::string author;    // login
  bool draft = false;
};

// Why the service turns a request down, with the status it answers.
struct Refusal {
  int status = 0;
  std::string message;
};

// Opens a pull request in `repo`; nullptr with `why` filled when refused.
StoredPull* openPull(Store& store, RepoState& repo, const PullDraft& draft, Refusal& why);

// Adds a comment by `author` (in a new discussion) and counts it; with a
// `path`, an inline one at `position` of that file's diff.
api::PrComment& addPrComment(Store& store, RepoState& repo, StoredPull& pull, const std::string& body,
                             const api::User& author, const std::string& path = {}, int64_t position = 0);

// The record as answered. `single`: the answer to a read of this one pull
// request, which carries fresh SHAs and change statistics unless the pull
// request is set to answer zeros; lists carry zeros and the SHAs last seen.
Json pullJson(Store& store, RepoState& repo, StoredPull& pull, bool single);

// The commit range of a pull request in its base repository: (from, to).
// Fails for a repository without git.
Result<std::pair<std::string, std::string>> pullRange(Store& store, RepoState& repo, StoredPull& pull);

// The commit identity of a user.
Signature signatureOf(const api::User& user);

}  // namespace qv::testsvc
