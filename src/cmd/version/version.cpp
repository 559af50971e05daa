/*
 * Prints the build stamps as a short text or as JSON. newCmdVersion copies the stamps and the
 * command name into the options, and versionRun formats them without using the network or the
 * configuration.
 */
#include "cmd/version/version.h"

#include <fmt/format.h>

#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"

namespace qv::cmd {

// Empty stamps are left out, so a build with only a version gives an object with the single key
// "version"; the text form prints its commit and built lines regardless.
Json VersionInfo::toJson() const {
  Json j = Json::object();
  j["version"] = version;
  if (!commit.empty()) j["commit"] = commit;
  if (!built.empty()) j["built"] = built;
  if (!url.empty()) j["url"] = url;
  return j;
}

namespace {

struct VersionOptions : cmdutil::CommandOptions {
  BuildStamps stamps;
  std::string name;
  cmdutil::JsonOutput json;
};

Status versionRun(VersionOptions& o) {
  const BuildStamps& s = o.stamps;
  if (o.json) {
    Status st = cmdutil::printJSON(*o.io, o.json, VersionInfo{s.version, s.commit, s.date, kHomePage}.toJson());
    // A failed write is dropped; what a --jq program or a template raises is the user's to see.
    if (o.json.filter || o.json.tmpl) return st;
    return {};
  }
  o.io->out().write(
      fmt::format("{} version {}\n  commit: {}\n  built:  {}\n{}\n", o.name, s.version, s.commit, s.date, kHomePage));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdVersion(Factory& f, const BuildStamps& stamps, const std::string& commandName) {
  // Settled before the command is made because the short text, the long text and the printed line
  // share it; an empty name falls back to "qv".
  const std::string name = commandName.empty() ? "qv" : commandName;
  auto [cmd, o] = cmdutil::newCommand(f, "version", fmt::format("Print {} version", name), versionRun);
  o->stamps = stamps;
  o->name = name;
  cmd->longText = fmt::format("Print the version information of {}.", name);
  cmd->args = cli::noArgs();
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd
