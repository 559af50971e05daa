#pragma once
#include <memory>
#include <string>

#include "cli/command.h"
#include "cmdutil/factory.h"
#include "core/build_stamps.h"

namespace qv::cmd {

// Rewrites "$ qv ", "| qv " and "Use \"qv " in one text to the given name.
std::string rewriteCommandReferences(const std::string& text, const std::string& name);
// Applies rewriteCommandReferences to the examples of the whole tree.
void rewriteExamples(cli::Command& root, const std::string& name);

std::unique_ptr<cli::Command> newRootCmd(const BuildStamps& stamps, Factory& f, const std::string& commandName);

}  // namespace qv::cmd
