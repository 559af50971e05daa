#pragma once
// Shell completion: the `completion` command that prints a script for a shell,
// and the hidden request command the scripts call back for candidates.
#include <string>
#include <string_view>

#include "cli/command.h"

namespace qv::cli {

inline constexpr std::string_view kCompleteRequestCommand = "__complete";

// Directive bits on the last line of a completion answer (":<bits>").
enum CompletionDirective : int {
  kCompleteDefault = 0,   // the shell may fall back to file names
  kCompleteNoFiles = 4,   // only the listed candidates
};

// Attaches `completion` with bash, zsh, fish and powershell (once).
void addCompletionCommand(Command& root);

// Answers `prog __complete <words...> <partial>`: one candidate per line
// ("value" or "value\tdescription"), then ":<directive>".
Status respondToCompletion(Command& root, const Args& words);

std::string bashCompletionScript(std::string_view prog);
std::string zshCompletionScript(std::string_view prog);
std::string fishCompletionScript(std::string_view prog);
std::string powershellCompletionScript(std::string_view prog);

}  // namespace qv::cli
