#pragma once
// `schema`: the command tree, or one command and everything below it, as JSON.
#include <memory>
#include <string>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd {

// The schema of `cmd` and everything below it, as indented JSON text.
std::string schemaJson(const cli::Command& cmd);
std::unique_ptr<cli::Command> newCmdSchema(Factory& f, cli::Command& root);

}  // namespace qv::cmd
