#pragma once
// The body several commands read the same way: from a flag, a file or
// standard input.
#include <string>

#include "core/result.h"

namespace qv {
class IOStreams;
}

namespace qv::cmdutil {

// --body or --body-file (a path, or "-" for standard input; file text trimmed).
// Both at once: "cannot use both --body and --body-file".
Result<std::string> resolveBody(IOStreams& io, const std::string& body, const std::string& bodyFile);

}  // namespace qv::cmdutil
