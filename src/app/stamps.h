#pragma once
#include <string>

#include "app/build_info.h"

namespace qv {

struct BuildStamps {
  std::string version = "dev";
  std::string commit = "none";
  std::string date = "unknown";
};

// Fills a development build's stamps from the version-control record; a
// stamped release build (version other than "dev") is left untouched.
void applyVcsSettings(BuildStamps& stamps, const BuildSetting* settings);

}  // namespace qv
