#pragma once
// The help command: the framework's help for any command path, plus keyword
// search, topics and a JSON catalogue for people and agents.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cmdutil/factory.h"
#include "core/build_stamps.h"
#include "core/result.h"

namespace qv::cmd {

struct CommandInfo {
  std::string path;
  std::string name;
  std::string shortText;
  std::string topic;
  std::vector<std::string> aliases;
  bool hidden = false;
};

inline constexpr std::array<std::string_view, 8> kKnownTopics = {
    "auth", "issues", "pull-requests", "releases", "milestones", "repo", "commits", "labels"};

std::vector<CommandInfo> buildIndex(const cli::Command& root);
std::vector<CommandInfo> searchCommands(const std::vector<CommandInfo>& index, std::string_view query);
std::vector<CommandInfo> filterByTopic(const std::vector<CommandInfo>& index, std::string_view topic);
std::vector<std::string> collectTopics(const cli::Command& root);
void registerTopicEnum(cli::Command& cmd, std::string_view flag);
std::string discoveryHints(std::string_view name);

// `help --topic formatting`: a page on --json, --jq and --template rather
// than a list of commands; not one of the topics commands carry.
inline constexpr std::string_view kFormattingTopic = "formatting";
bool isFormattingTopic(std::string_view topic);
std::string formattingPage(std::string_view name);

// `stamps` date and sign the manual pages that the hidden --man <dir> writes.
std::unique_ptr<cli::Command> newCmdHelp(Factory& f, cli::Command& root, BuildStamps stamps = {});

// Writes a manual page for `root` and every command below it into `dir`
// (made when missing), the root's page with exit status, environment and files.
Status writeManPages(cli::Command& root, const std::string& dir, const BuildStamps& stamps);

// The "Extensions:" block of the root's help: the extensions found on PATH,
// or empty text when there are none.
std::string extensionsHelp(const cli::Command& root);

}  // namespace qv::cmd
