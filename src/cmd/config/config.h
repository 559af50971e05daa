#pragma once
// The `config` group: read and change the stored per-host settings. Each
// command keeps its options in its own file; what they share is in shared.h.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::config_command {

std::unique_ptr<cli::Command> newCmdConfig(Factory& f);

std::unique_ptr<cli::Command> newCmdGet(Factory& f);
std::unique_ptr<cli::Command> newCmdSet(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);

}  // namespace qv::cmd::config_command
