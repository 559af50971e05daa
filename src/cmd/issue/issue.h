#pragma once
// The `issue` group: create, edit, list, view, close, reopen, comment (with
// comment edit), comments, label, prs, relations. Each command keeps its
// options and run step in its own file; shared steps are in shared.h.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::issue {

std::unique_ptr<cli::Command> newCmdIssue(Factory& f);

std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdView(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdClose(Factory& f);
std::unique_ptr<cli::Command> newCmdReopen(Factory& f);
std::unique_ptr<cli::Command> newCmdComment(Factory& f);
std::unique_ptr<cli::Command> newCmdCommentEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdComments(Factory& f);
std::unique_ptr<cli::Command> newCmdLabel(Factory& f);
std::unique_ptr<cli::Command> newCmdPrs(Factory& f);
std::unique_ptr<cli::Command> newCmdRelations(Factory& f);

}  // namespace qv::cmd::issue
