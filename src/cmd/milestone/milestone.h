#pragma once
// The `milestone` group (alias `ms`): create, delete, edit, list and view the
// milestones of a repository. Each command keeps its options in its own file.
#include <memory>
#include <string>
#include <string_view>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::milestone {

std::unique_ptr<cli::Command> newCmdMilestone(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdDelete(Factory& f);
std::unique_ptr<cli::Command> newCmdEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdView(Factory& f);

// Strict YYYY-MM-DD naming a real calendar date.
bool isValidDueDate(std::string_view text);
// Today's local date plus `days`, as YYYY-MM-DD.
std::string localDatePlusDays(int days);

}  // namespace qv::cmd::milestone
