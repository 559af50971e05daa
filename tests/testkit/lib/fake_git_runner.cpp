#include "testkit/fake_git_runner.h"

#include <gtest/gtest.h>

namespace qv::testkit {

void FakeGitRunner::stub(const std::string& command, std::string output,
                         std::optional<std::string> error) {
  for (auto& s : stubs_) {
    if (s.command == command) {
      s = Stub{command, std::move(output), std::move(error)};
      return;
    }
  }
  stubs_.push_back(Stub{command, std::move(output), std::move(error)});
}

git::RunResult FakeGitRunner::run(const git::Invocation& inv) {
  calls_.push_back(inv);
  std::string command;
  for (const auto& a : inv.args) command += (command.empty() ? "" : " ") + a;
  for (const auto& s : stubs_) {
    if (s.command != command) continue;
    git::RunResult r{s.output, std::nullopt};
    if (s.error) r.error = Error::make(*s.error);
    return r;
  }
  ADD_FAILURE() << "unexpected git call: git " << command;
  return git::RunResult{"", Error::make("unexpected git call")};
}

}  // namespace qv::testkit
