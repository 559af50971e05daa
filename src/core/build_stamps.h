#pragma once
// What `qv version` prints about the build. Filled by the program's entry
// point (app/stamps.h) and handed down to the command tree.
#include <string>

namespace qv {

struct BuildStamps {
  std::string version = "dev";
  std::string commit = "none";
  std::string date = "unknown";
};

}  // namespace qv
