#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qv {

// Starts the browser with the address and does not wait. `launcher` is the
// browser setting, split into words like a command line (never through a
// shell), with the address added as one more argument; empty means xdg-open.
// Only absolute http and https addresses are opened.
Status openInBrowser(std::string_view url, std::string_view launcher = {});

// Blanks separate words; single quotes keep everything, double quotes keep
// all but backslash escapes, a backslash outside quotes escapes one character.
Result<std::vector<std::string>> splitCommandLine(std::string_view line);

}  // namespace qv
