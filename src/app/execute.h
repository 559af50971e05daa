#pragma once
#include <string>
#include <vector>

#include "app/stamps.h"
#include "cmdutil/factory.h"
#include "core/result.h"

namespace qv {

// Builds the command tree and runs the command that `args` (without the
// program path) names. `argv0` and the environment decide the command name.
Status execute(const BuildStamps& stamps, Factory& f, const std::string& argv0, const std::vector<std::string>& args);

}  // namespace qv
