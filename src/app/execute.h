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

// Ends a run: prints the command's failure as "Error: <message>", makes sure
// that standard output and error reached their destination, and returns the
// exit code. Output that was lost (a full disk, a closed descriptor) fails the
// run; a reader that went away (a broken pipe) fails it without a message.
int finishRun(IOStreams& io, const Status& st);

}  // namespace qv
