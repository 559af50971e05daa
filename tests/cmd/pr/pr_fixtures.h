#pragma once
// Service answers the pull request command tests share.
#include <string>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv::prtest {

inline const std::string kPulls = "/api/v5/repos/o/r/pulls";

inline std::string prPath(int n) { return kPulls + "/" + std::to_string(n); }

inline Json prJson(int number, const std::string& state = "open", const Json& extra = Json::object()) {
  Json j = {{"id", 5000 + number},
            {"number", number},
            {"title", "PR " + std::to_string(number)},
            {"state", state},
            {"html_url", "https://quarvel.com/o/r/pulls/" + std::to_string(number)},
            {"head", {{"ref", "feature"}, {"repo", {{"full_name", "o/r"}}}}},
            {"base", {{"ref", "main"}}}};
  for (const auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

// A signed-in runner whose working copy is o/r.
inline void prepare(testkit::CmdRunner& r) {
  r.login();
  r.setBaseRepo("o/r");
}

}  // namespace qv::prtest
