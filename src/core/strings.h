#pragma once
// Small text helpers. Case and white space are ASCII unless a name says
// otherwise: what they compare are protocol words, flag values and names.
#include <string>
#include <string_view>
#include <vector>

namespace qv::strings {

// Space, \t, \n, \v, \f and \r (what isspace means in the C locale).
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// Without leading and trailing ASCII white space.
std::string_view trimSpace(std::string_view s);
// Without leading and trailing white space, ASCII or Unicode (U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) read as
// UTF-8; invalid bytes are never space.
std::string_view trimUnicodeSpace(std::string_view s);
// Without the leading (trailing) bytes that are among `chars`.
std::string_view trimLeft(std::string_view s, std::string_view chars);
std::string_view trimRight(std::string_view s, std::string_view chars);
// True when `s` holds nothing but ASCII white space.
bool isBlank(std::string_view s);

// Equal when they differ only in the case of ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// ASCII letters changed; every other byte, UTF-8 included, kept.
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

std::string join(const std::vector<std::string>& parts, std::string_view sep);
// Every piece between separators, empty ones included: "" gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep);
// The runs of non-space between ASCII white space; no empty pieces.
std::vector<std::string_view> splitFields(std::string_view s);

// Every occurrence of a non-empty `from`, left to right, replaced by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace qv::strings
