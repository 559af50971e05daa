#pragma once
// Service answers the issue command tests share.
#include <string>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv::issuetest {

inline const std::string kIssues = "/api/v5/repos/o/r/issues";

inline std::string issuePath(const std::string& n) { return kIssues + "/" + n; }

// A distinct numeric ID also for the malformed numbers some tests use.
inline int issueId(const std::string& number) {
  int id = 9000;
  for (char c : number) id = id * 31 % 100000 + c;
  return id;
}

inline Json issueJson(const std::string& number, const std::string& state = "open") {
  return Json{{"id", issueId(number)},
              {"number", number},
              {"title", "Issue " + number},
              {"state", state},
              {"html_url", "https://quarvel.com/o/r/issues/" + number},
              {"comments", 0}};
}

// A signed-in runner whose working copy is o/r.
inline void prepare(testkit::CmdRunner& r) {
  r.login();
  r.setBaseRepo("o/r");
}

// Standard input on a terminal, so confirmations are asked.
inline void promptWith(testkit::CmdRunner& r, const std::string& answer) { r.answerPrompt(answer); }

}  // namespace qv::issuetest
