#pragma once
// Small UTF-8 helpers shared by the JSON writer, printers and text decoding.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qv::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the first code point of `s`: {code point, byte length}. An invalid or
// truncated sequence gives {kInvalid, 1}.
std::pair<char32_t, size_t> decode(std::string_view s);
void append(std::string& out, char32_t cp);
bool valid(std::string_view s);
// Number of code points (an invalid byte counts as one).
size_t length(std::string_view s);
// Longest prefix of at most `maxBytes` bytes that ends on a character boundary.
std::string_view cutBytes(std::string_view s, size_t maxBytes);
// Replaces every invalid byte by U+FFFD.
std::string sanitize(std::string_view s);

}  // namespace qv::utf8
