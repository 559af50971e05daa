#pragma once
// The `repo` group. Each command keeps its options record in its own file.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::repo {

std::unique_ptr<cli::Command> newCmdRepo(Factory& f);

std::unique_ptr<cli::Command> newCmdClone(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdFork(Factory& f);
std::unique_ptr<cli::Command> newCmdView(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdLog(Factory& f);
std::unique_ptr<cli::Command> newCmdSync(Factory& f);
std::unique_ptr<cli::Command> newCmdDelete(Factory& f);
std::unique_ptr<cli::Command> newCmdStats(Factory& f);

}  // namespace qv::cmd::repo
