#pragma once
// close and reopen are twins that differ only in words, operation and mark.
#include <memory>
#include <string>

#include "api/client.h"
#include "api/records/issue.h"
#include "cmd/issue/issue.h"

namespace qv::cmd::issue {

struct StateChangeWords {
  const char* verb;         // "close"
  const char* past;         // "Closed"
  bool failureMark;         // ✗ instead of ✓
  Result<api::Issue> (*change)(api::Client&, const std::string&, const std::string&, int);
};

Status stateChangeRun(StateOptions& o, const StateChangeWords& w);

}  // namespace qv::cmd::issue
