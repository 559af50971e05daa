#pragma once
// The workflow `pr sync` and `repo sync` share: a throw-away clone of the
// target repository, a sync branch made in it from the base branch, the
// command's own work on that branch, the user's confirmation, a push that
// never replaces commits the sync did not make, and a pull request.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/repo.h"
#include "core/result.h"

namespace qv {
struct Factory;
}
namespace qv::api {
class Client;
}
namespace qv::git {
class Git;
}

namespace qv::cmdutil {

struct SyncFlow {
  std::string host;        // transfers go to git@<host>
  Repo target;             // where the branch goes and the pull request is opened
  std::string targetText;  // the target as the user wrote it: named in the prompt and its answer
  std::string base;        // the sync branch starts at origin/<base>
  std::string branch;
  std::string title;
  std::string body;
  bool draft = false;
  bool yes = false;
  std::string tempPrefix;     // of the clone's temporary directory
  std::string branchFailure;  // wraps a failed checkout of the sync branch
  std::string createFailure;  // wraps a failed pull request creation
};

// The command's part, run in the clone `dir` on the sync branch: true when
// there is something to push, false to stop with nothing pushed.
using SyncWork = std::function<Result<bool>(git::Git& g, const std::string& dir)>;

struct SyncOutcome {
  bool pushed = false;
  int64_t prNumber = 0;
  std::string prUrl;
};

// The sync branch (a usage error) and the base branch, before git sees them.
Status checkSyncBranches(const SyncFlow& flow);

// Runs the whole workflow; the clone is gone when this returns.
Result<SyncOutcome> runSyncFlow(Factory& f, api::Client& client, const SyncFlow& flow, const SyncWork& work);

// True when git's output says a push without force was refused because the
// remote branch holds commits the push does not contain.
bool isNonFastForwardRefusal(std::string_view gitOutput);

}  // namespace qv::cmdutil
