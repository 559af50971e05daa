#pragma once
// `schema`: the command tree, or one command and everything below it, as JSON.
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd {

// The schema of `cmd` and everything below it, as indented JSON text.
std::string schemaJson(const cli::Command& cmd);
// The catalogue of the whole tree under the name "qv", as this writer wrote
// it when the program was built (CMakeLists.txt); `qv schema` then prints it
// instead of building and writing every command again.
void useBuiltCatalogue(std::string_view text);
std::unique_ptr<cli::Command> newCmdSchema(Factory& f, cli::Command& root);

}  // namespace qv::cmd
