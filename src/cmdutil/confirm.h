#pragma once
// The typed confirmation of a destructive command.
#include <string_view>

#include "core/result.h"

namespace qv {
class IOStreams;
}

namespace qv::cmdutil {

// Asks for the expected answer unless --yes was given; refuses without a terminal.
Status confirmOrAbort(IOStreams* io, bool yes, std::string_view expected, std::string_view prompt);

}  // namespace qv::cmdutil
