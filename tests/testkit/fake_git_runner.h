#pragma once
// A scripted stand-in for git: answers are looked up by the argument list
// joined with blanks ("*" in a stub stands for any one argument), and every
// call is recorded.
#include <optional>
#include <string>
#include <vector>

#include "git/runner.h"

namespace qv::testkit {

class FakeGitRunner final : public git::Runner {
 public:
  // Answer `command` (e.g. "remote get-url origin") with `output`, failing with
  // `error` when given. `errOutput` is what git writes to standard error: a
  // combined run gets it after the output, a forwarded one in its error sink.
  // A later stub for the same command replaces the earlier one.
  void stub(const std::string& command, std::string output, std::optional<std::string> error = {},
            std::string errOutput = {});
  git::RunResult run(const git::Invocation& inv) override;
  const std::vector<git::Invocation>& calls() const { return calls_; }
  // The calls' argument lists, each joined with blanks.
  std::vector<std::string> commands() const;

 private:
  struct Stub {
    std::string command;
    std::string output;
    std::optional<std::string> error;
    std::string errOutput;
  };
  std::vector<Stub> stubs_;
  std::vector<git::Invocation> calls_;
};

}  // namespace qv::testkit
