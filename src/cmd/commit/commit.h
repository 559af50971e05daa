#pragma once
// The `commit` group: single commits and their comments.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::commit {

std::unique_ptr<cli::Command> newCmdCommit(Factory& f);

std::unique_ptr<cli::Command> newCmdView(Factory& f);
std::unique_ptr<cli::Command> newCmdDiff(Factory& f);
std::unique_ptr<cli::Command> newCmdPatch(Factory& f);
std::unique_ptr<cli::Command> newCmdComments(Factory& f);

}  // namespace qv::cmd::commit
