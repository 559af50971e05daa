#pragma once
// `schema`: the command tree, or one command and everything below it, as JSON.
#include <memory>

#include "cli/command.h"
#include "core/json_text.h"

namespace qv::cmd {

Json buildSchema(const cli::Command& cmd);
std::unique_ptr<cli::Command> newCmdSchema(cli::Command& root);

}  // namespace qv::cmd
