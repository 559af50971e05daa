#pragma once
// The help command: the framework's help for any command path, plus keyword
// search, topics and a JSON catalogue for people and agents.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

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

std::unique_ptr<cli::Command> newCmdHelp(cli::Command& root);

}  // namespace qv::cmd
