#pragma once
// The `label` group: create, list and delete the labels of a repository.
// Each command keeps its options in its own file.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::label {

std::unique_ptr<cli::Command> newCmdLabel(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdDelete(Factory& f);

}  // namespace qv::cmd::label
