#pragma once
// close and reopen are twins that differ only in words, operation and mark.
#include <memory>
#include <string>
#include <string_view>

#include "api/client.h"
#include "api/records/issue.h"
#include "core/repo.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmdutil/json_output.h"

namespace qv::cmd::issue {

struct StateOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  std::string comment;
  bool yes = false;
  cmdutil::JsonOutput json;
};

struct StateChangeWords {
  const char* verb;         // "close"
  const char* past;         // "Closed"
  bool failureMark;         // ✗ instead of ✓
  Result<api::Issue> (*change)(api::Client&, const Repo&, int64_t);
};

// What tells the two commands apart in their help.
struct StateChangeHelp {
  const char* use;
  const char* shortText;
  const char* longText;
  const char* example;
  const char* commentUsage;
};

Status stateChangeRun(StateOptions& o, const StateChangeWords& w);

// The command itself: flags, argument and run, the same for both.
std::unique_ptr<cli::Command> newStateChangeCmd(Factory& f, const StateChangeHelp& help, Status (*run)(StateOptions&));

}  // namespace qv::cmd::issue
