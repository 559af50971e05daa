#pragma once
// Questions to, and changes through, the local `git` program.
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "git/repo.h"
#include "git/runner.h"

namespace qv::git {

class Git {
 public:
  // Runs the real git found on PATH.
  Git();
  explicit Git(std::shared_ptr<Runner> runner);

  // `git rev-parse --git-dir` succeeds.
  bool isRepo();
  // The working copy's top directory, or "not in a git repository".
  Result<std::string> rootDir();
  // The checked-out branch; empty on a detached HEAD.
  Result<std::string> currentBranch();
  Result<std::vector<std::string>> remotes();
  Result<std::string> remoteURL(const std::string& remote);
  // "origin" when present, otherwise the first remote.
  Result<std::string> defaultRemote();
  // The repository the default remote points at.
  Result<Repo> currentRepo();

  // Run git with the arguments (in `dir` for the second form) and return its
  // combined output untrimmed; a failure reads "git <args>: <cause>: <output>".
  Result<std::string> runWithEnv(const EnvMap& env, const std::vector<std::string>& args);
  Result<std::string> runInDirWithEnv(const std::string& dir, const EnvMap& env,
                                      const std::vector<std::string>& args);

  // Run git with the arguments in the current directory, its standard output
  // and standard error handed to the sinks as they are written (the user sees
  // git's own messages). The error is the bare failure ("exit status 128").
  Status runForwarded(const EnvMap& env, const std::vector<std::string>& args, const OutputSink& out,
                      const OutputSink& err);

  // git clone [--depth n] -- <address> [dir]; depth 0 or less clones everything.
  Status cloneWithProtocol(const Repo& repo, const std::string& dir, std::string_view protocol,
                           int depth);

  // Standard output of git with the arguments (standard error is dropped);
  // the error is the bare failure ("exit status 1").
  Result<std::string> output(const std::vector<std::string>& args, const std::string& dir = {});

 private:
  std::shared_ptr<Runner> runner_;
};

}  // namespace qv::git
