#pragma once
// The `extension` group: the qv-<name> programs on PATH that `qv <name>` runs.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::extension {

std::unique_ptr<cli::Command> newCmdExtension(Factory& f);

std::unique_ptr<cli::Command> newCmdList(Factory& f);

}  // namespace qv::cmd::extension
