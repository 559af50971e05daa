#pragma once
// `api`: one authenticated request to any REST endpoint, the answer printed as received.
#include <memory>

#include "cmdutil/factory.h"

namespace qv::cli {
class Command;
}

// Not `qv::cmd::api`: that name would hide the endpoint namespace `qv::api`
// from every command compiled in the same unit.
namespace qv::cmd::api_command {

std::unique_ptr<cli::Command> newCmdAPI(Factory& f);

}  // namespace qv::cmd::api_command
