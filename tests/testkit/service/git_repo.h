#pragma once
// A bare repository on disk behind one of the service's repositories, worked
// with the real git (an argument vector, never a shell). Commits are written
// with the plumbing commands, so no working copy is needed except to rebase.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/records/commit.h"
#include "api/records/pull_request.h"
#include "core/result.h"

namespace qv::testsvc {

struct FileChange {
  std::string path;
  std::optional<std::string> content;  // none: the file is deleted
};

// Who a commit is written by.
struct Signature {
  std::string name = "Quarvel Test";
  std::string email = "test@quarvel.test";
};

struct NewCommit {
  std::string message;
  std::vector<FileChange> files;
  Signature author;
};

// One author's share of a branch.
struct AuthorStat {
  std::string author;
  int64_t commits = 0, additions = 0, deletions = 0;
};

// What a merge did.
struct MergeOutcome {
  bool conflict = false;
  std::string sha;  // the new tip of the base branch
};

class GitRepo {
 public:
  explicit GitRepo(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }

  // A new bare repository whose `branch` holds one commit with a README.
  Status create(const std::string& branch, const std::string& readme);
  // A bare copy of `source` with all its branches (a fork).
  Status cloneFrom(const GitRepo& source);

  // The commit `rev` names, or an error.
  Result<std::string> sha(const std::string& rev) const;
  bool hasBranch(const std::string& branch) const;
  // Adds `c` on top of `branch`; a branch that does not exist yet starts at
  // `from` (a branch or commit). The new commit's SHA.
  Result<std::string> commit(const std::string& branch, const std::string& from, const NewCommit& c) const;
  Status setRef(const std::string& ref, const std::string& sha) const;
  Status deleteBranch(const std::string& branch) const;
  // Copies `branch` of `source` into `ref` here.
  Status fetchBranch(const GitRepo& source, const std::string& branch, const std::string& ref) const;
  Result<std::string> mergeBase(const std::string& a, const std::string& b) const;

  // One commit with its author, committer and message.
  Result<api::Commit> commitAt(const std::string& rev) const;
  // The parent of a commit, or the empty tree for a root commit.
  std::string parentOf(const std::string& sha) const;
  // Any other git command in this repository; its standard output.
  Result<std::string> run(std::vector<std::string> args) const;

  // The commits after `from` up to `to`, oldest first.
  Result<std::vector<api::Commit>> commits(const std::string& from, const std::string& to) const;
  // The commits reachable from `rev` (touching `path` when given), newest first.
  Result<std::vector<api::Commit>> history(const std::string& rev, const std::string& path) const;
  // Commits and changed lines per author on `branch`, in the order of their
  // latest commits; git's date filters when given.
  Result<std::vector<AuthorStat>> authorStats(const std::string& branch, const std::string& since,
                                              const std::string& until) const;
  // The changes from `from` to `to`, file by file, with every line.
  Result<api::PrFilesResponse> diff(const std::string& from, const std::string& to) const;

  // Brings `head` into `branch`: "merge" (a merge commit), "squash" (one
  // commit) or "rebase" (the commits replayed on top). A conflict leaves
  // the branch as it was.
  Result<MergeOutcome> merge(const std::string& branch, const std::string& head, const std::string& method,
                             const std::string& message, const Signature& by) const;

 private:
  std::string dir_;
};

}  // namespace qv::testsvc
