#pragma once
#include <string>
#include <string_view>

namespace qv {

// "qv" or "quarvel" when the text names one of them (blanks and case ignored), else empty.
std::string normalizedCommandName(std::string_view raw);
// The name the program presents itself under: QUARVEL_CLI_COMMAND_NAME, else the
// program file name without extension, else "qv".
std::string resolveCommandName(const char* envValue, std::string_view argv0);

}  // namespace qv
