/*
 * Answers git calls in tests from a list of stubs instead of starting git. A call is first
 * recorded, then compared with the stubs in order, and the first match supplies the output and
 * error. Since the call is stored before the search, commands() also lists calls that had no stub.
 */
#include "testkit/fake_git_runner.h"

#include <gtest/gtest.h>

#include "core/strings.h"

namespace qv::testkit {
namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  return command;
}

// The joined form first, so an argument holding a blank still matches.
bool matches(const std::string& pattern, const std::vector<std::string>& args) {
  if (pattern == joined(args)) return true;
  std::vector<std::string_view> words;
  for (std::string_view w : strings::split(pattern, ' ')) words.push_back(w);
  // A "*" stands for exactly one argument: "push * main" fits push origin main, but not push -f
  // origin main.
  if (words.size() != args.size()) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (words[i] != "*" && words[i] != args[i]) return false;
  return true;
}

}  // namespace

void FakeGitRunner::stub(const std::string& command, std::string output, std::optional<std::string> error,
                         std::string errOutput) {
  Stub next{command, std::move(output), std::move(error), std::move(errOutput)};
  // A repeated command replaces its stub in place, so it keeps its turn in the search order.
  for (auto& s : stubs_) {
    if (s.command == command) {
      s = std::move(next);
      return;
    }
  }
  stubs_.push_back(std::move(next));
}

std::vector<std::string> FakeGitRunner::commands() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(joined(c.args));
  return out;
}

git::RunResult FakeGitRunner::run(const git::Invocation& inv) {
  calls_.push_back(inv);
  for (const auto& s : stubs_) {
    if (!matches(s.command, inv.args)) continue;
    git::RunResult r;
    switch (inv.mode) {
      case git::OutputMode::Stdout:
        r.output = s.output;
        break;
      case git::OutputMode::Combined:
        r.output = s.output + s.errOutput;
        break;
      // Forwarded output goes to the sinks alone; r.output stays empty.
      case git::OutputMode::Forward:
        if (inv.outSink && !s.output.empty()) inv.outSink(s.output);
        if (inv.errSink && !s.errOutput.empty()) inv.errSink(s.errOutput);
        break;
    }
    if (s.error) r.error = Error::make(*s.error);
    return r;
  }
  // Fails the running test, yet still returns an error so the caller can finish.
  ADD_FAILURE() << "unexpected git call: git " << joined(inv.args);
  return git::RunResult{"", Error::make("unexpected git call")};
}

}  // namespace qv::testkit
