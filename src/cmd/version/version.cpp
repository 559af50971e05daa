#include "cmd/version/version.h"

#include <fmt/format.h>

#include "cmdutil/output_flags.h"

namespace qv::cmd {

Json VersionInfo::toJson() const {
  Json j = Json::object();
  j["version"] = version;
  if (!commit.empty()) j["commit"] = commit;
  if (!built.empty()) j["built"] = built;
  if (!url.empty()) j["url"] = url;
  return j;
}

namespace {
struct VersionOptions {
  BuildStamps stamps;
  std::string name;
  bool json = false;
};
}  // namespace

std::unique_ptr<cli::Command> newCmdVersion(const BuildStamps& stamps, const std::string& commandName) {
  auto opts = std::make_shared<VersionOptions>();
  opts->stamps = stamps;
  opts->name = commandName.empty() ? "qv" : commandName;
  auto cmd = std::make_unique<cli::Command>("version", fmt::format("Print {} version", opts->name));
  cmd->longText = fmt::format("Print the version information of {}.", opts->name);
  cmd->args = cli::noArgs();
  cmdutil::addJSONFlag(*cmd, &opts->json);
  cmd->run = [opts](cli::Command& self, const cli::Args&) -> Status {
    const BuildStamps& s = opts->stamps;
    if (opts->json) {
      (void)cmdutil::writeJSON(self.out(), VersionInfo{s.version, s.commit, s.date, kHomePage}.toJson());
      return {};
    }
    self.out().write(fmt::format("{} version {}\n  commit: {}\n  built:  {}\n{}\n", opts->name, s.version, s.commit,
                                 s.date, kHomePage));
    return {};
  };
  return cmd;
}

}  // namespace qv::cmd
