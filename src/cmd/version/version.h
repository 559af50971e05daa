#pragma once
#include <memory>
#include <string>

#include "cli/command.h"
#include "core/build_stamps.h"
#include "core/json_text.h"

namespace qv::cmd {

inline constexpr const char* kHomePage = "https://quarvel.com/quarvel/qv";

struct VersionInfo {
  std::string version;
  std::string commit;
  std::string built;
  std::string url;
  Json toJson() const;
};

std::unique_ptr<cli::Command> newCmdVersion(const BuildStamps& stamps, const std::string& commandName);

}  // namespace qv::cmd
