#pragma once
// The double-quoted, escaped form of a text used inside error messages
// ("failed to parse time %q"): quotes and backslashes escaped, control and
// invalid bytes written as escapes, printable characters kept.
#include <string>
#include <string_view>

namespace qv {

std::string quoted(std::string_view s);

// The escaper behind `quoted`, for callers with their own idea of printable:
// appends `s` in double quotes; a character `keep` refuses becomes \n, \t, ...,
// \xNN (ASCII), \uNNNN or \UNNNNNNNN, and a byte that is not UTF-8 becomes \xNN.
void appendQuotedEscaped(std::string& out, std::string_view s, bool (*keep)(char32_t));

}  // namespace qv
