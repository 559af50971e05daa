#pragma once
// git run on this process's own standard streams, for commands whose git
// output is meant for the user as it happens (progress, prompts).
#include <string>
#include <vector>

#include "core/result.h"

namespace qv::git {

// Runs `git` with the arguments in the current directory, sharing standard
// input, output and error, and waits for it. The error is the bare failure
// ("exit status 128").
Status runAttached(const std::vector<std::string>& args);

}  // namespace qv::git
