#pragma once
// The double-quoted, escaped form of a text used inside error messages
// ("failed to parse time %q"): quotes and backslashes escaped, control and
// invalid bytes written as escapes, printable characters kept.
#include <string>
#include <string_view>

namespace qv {

std::string quoted(std::string_view s);

}  // namespace qv
