#pragma once
// Service answers the repository command tests share.
#include <string>
#include <vector>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv::repotest {

inline Json repoJson(const std::string& owner, const std::string& name, const Json& extra = Json::object()) {
  Json j = {{"id", 42},
            {"name", name},
            {"full_name", owner + "/" + name},
            {"private", false},
            {"web_url", "https://quarvel.com/" + owner + "/" + name},
            {"default_branch", "main"}};
  for (const auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

// The git argument lists run, in order.
inline std::vector<std::vector<std::string>> gitCalls(const testkit::CmdRunner& r) {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : r.git->calls()) out.push_back(c.args);
  return out;
}

}  // namespace qv::repotest
