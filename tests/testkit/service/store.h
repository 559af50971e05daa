#pragma once
// The service's in-memory state. Records are kept in the client's own record
// types, so answers carry exactly the keys the client reads.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/records/records.h"
#include "core/result.h"

namespace qv::testsvc {

struct StoredComment {
  std::string issue;  // number of the issue it belongs to
  api::IssueComment comment;
};

// A pull request with what the service keeps beside the record.
struct StoredPull {
  api::PullRequest pr;     // statistics and SHAs are filled when answered
  std::string headRepo;    // "owner/name" of the repository holding the head branch
  std::string mergeBase;   // set when merged: the range stays what was merged
  // How the single answer looks: zero statistics (as the service often sends
  // them), and which of "body", "description" or "both" carries the text.
  bool zeroStats = false;
  std::string bodyIn = "body";
  int approvals = 0, forcedApprovals = 0, testRuns = 0, forcedTests = 0;
};

struct StoredPrComment {
  int64_t pull = 0;
  api::PrComment comment;
};

struct RepoState {
  api::Repository repo;
  std::string gitDir;  // the bare repository behind it, or empty
  std::string forkOf;  // "owner/name" of the repository it was forked from
  std::vector<StoredPull> pulls;
  std::vector<StoredPrComment> prComments;
  int64_t nextPull = 1;
  std::vector<api::Issue> issues;
  std::vector<StoredComment> comments;
  std::vector<api::Label> labels;
  std::vector<api::Milestone> milestones;
  int64_t nextIssue = 1;
  int64_t nextMilestone = 1;
  // Newest first. Uploaded assets keep their bytes in <Store::assetRoot>/<asset id>.
  std::vector<api::Release> releases;
  std::vector<api::CommitComment> commitComments;

  api::Issue* issue(const std::string& number);
  api::Label* label(const std::string& name);
  api::Milestone* milestone(int64_t number);
  StoredPull* pull(int64_t number);
  api::Release* release(const std::string& tag);
};

// An upload address handed out and not used yet.
struct PendingUpload {
  std::string repo;  // "owner/name"
  std::string tag;
  std::string name;
};

struct Store {
  std::string webHost = "quarvel.com";
  std::vector<api::User> users;
  std::map<std::string, std::string> tokens;  // token -> login
  std::map<std::string, RepoState> repos;     // "owner/name" -> repository
  std::string gitRoot;                        // bare repositories live in <gitRoot>/<owner>/<name>.git
  int64_t nextId = 1000;
  std::string assetRoot;                            // bytes of uploaded release assets
  std::map<std::string, PendingUpload> uploads;     // by the number in the upload address

  int64_t newId() { return nextId++; }
  api::User* user(const std::string& login);
  api::User* userById(const std::string& id);
  RepoState* repo(const std::string& owner, const std::string& name);
  RepoState* repo(const std::string& fullName);

  // Adding through these fills the addresses and times the service would.
  api::User& addUser(const std::string& login, const std::string& name = {}, const std::string& email = {});
  RepoState& addRepo(const std::string& owner, const std::string& name, const std::string& description = {},
                     bool isPrivate = false);
  // A repository backed by a bare git repository: a new one whose default
  // branch holds an initial commit, or, with `forkOf`, a clone of that one.
  Result<RepoState*> addGitRepo(const std::string& owner, const std::string& name, const std::string& defaultBranch,
                                const std::string& forkOf = {});
  api::Label& addLabel(RepoState& r, const std::string& name, const std::string& color = "ededed",
                       const std::string& description = {});
  api::Milestone& addMilestone(RepoState& r, const std::string& title);
  api::Issue& addIssue(RepoState& r, const std::string& title, const std::string& author);
  // A published release of `tag` (first in the list) with the two source
  // archives of the web host as its assets.
  api::Release& addRelease(RepoState& r, const std::string& tag);
  api::IssueComment& addComment(RepoState& r, api::Issue& issue, const std::string& body, const std::string& author);
  // Labels by name; names the repository does not have yet are created.
  std::vector<api::Label> labelsNamed(RepoState& r, const std::vector<std::string>& names);
};

// The current time at whole seconds, UTC.
api::FlexibleTime nowTime();

}  // namespace qv::testsvc
