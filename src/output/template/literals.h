#pragma once
// Internal: the values of the quoted and numeric literals of a template text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv::tmpl::detail {

// One character of a quoted literal at s[i], moving i past it: {value, written
// as UTF-8}; false for a single byte (\x and octal escapes, stray bytes).
// nullopt at the closing `quote`, the end, or a malformed escape.
std::optional<std::pair<char32_t, bool>> unquoteChar(std::string_view s, size_t& i, char quote);
// The value of a "..." or `...` literal written with its quotes.
std::optional<std::string> unquoteString(std::string_view q);

// Integer literal with an optional sign and a 0x/0o/0b/0 base prefix.
// Gives {magnitude, negative}; nullopt when malformed or beyond 64 bits.
std::optional<std::pair<uint64_t, bool>> parseIntLiteral(std::string_view s);
// Decimal or hexadecimal (with a p exponent) floating-point literal.
std::optional<double> parseFloatLiteral(std::string_view s);
// 0x... without a p exponent: an integer, though its digits may hold an 'e'.
bool isHexInt(std::string_view s);

}  // namespace qv::tmpl::detail
