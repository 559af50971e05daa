/*
 * Declares the version command and the record behind its JSON form.
 */
#pragma once
#include <memory>
#include <string>

#include "cmdutil/factory.h"
#include "core/build_stamps.h"
#include "core/json_text.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd {

inline constexpr const char* kHomePage = "https://quarvel.com/quarvel/qv";

struct VersionInfo {
  std::string version;
  std::string commit;
  // Filled from the build stamps' `date`; aggregate initialization in versionRun relies on this
  // field order.
  std::string built;
  std::string url;
  Json toJson() const;
};

std::unique_ptr<cli::Command> newCmdVersion(Factory& f, const BuildStamps& stamps, const std::string& commandName);

}  // namespace qv::cmd
