#pragma once
// The `pr` group. Each command keeps its options record in its own file; the
// steps several of them share live in cmd/pr/shared.h.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::pr {

std::unique_ptr<cli::Command> newCmdPr(Factory& f);

std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdView(Factory& f);
std::unique_ptr<cli::Command> newCmdComments(Factory& f);
std::unique_ptr<cli::Command> newCmdComment(Factory& f);
std::unique_ptr<cli::Command> newCmdReply(Factory& f);
std::unique_ptr<cli::Command> newCmdCheckout(Factory& f);
std::unique_ptr<cli::Command> newCmdMerge(Factory& f);
std::unique_ptr<cli::Command> newCmdClose(Factory& f);
std::unique_ptr<cli::Command> newCmdReopen(Factory& f);
std::unique_ptr<cli::Command> newCmdReview(Factory& f);
std::unique_ptr<cli::Command> newCmdDiff(Factory& f);
std::unique_ptr<cli::Command> newCmdReady(Factory& f);
std::unique_ptr<cli::Command> newCmdEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdSync(Factory& f);
std::unique_ptr<cli::Command> newCmdTest(Factory& f);

}  // namespace qv::cmd::pr
