#pragma once
// A scripted stand-in for git: answers are looked up by the argument list
// joined with blanks, and every call is recorded.
#include <optional>
#include <string>
#include <vector>

#include "git/runner.h"

namespace qv::testkit {

class FakeGitRunner final : public git::Runner {
 public:
  // Answer `command` (e.g. "remote get-url origin") with `output`, failing with
  // `error` when given. A later stub for the same command replaces the earlier one.
  void stub(const std::string& command, std::string output, std::optional<std::string> error = {});
  git::RunResult run(const git::Invocation& inv) override;
  const std::vector<git::Invocation>& calls() const { return calls_; }

 private:
  struct Stub {
    std::string command;
    std::string output;
    std::optional<std::string> error;
  };
  std::vector<Stub> stubs_;
  std::vector<git::Invocation> calls_;
};

}  // namespace qv::testkit
