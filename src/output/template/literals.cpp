/*
 * Turns the literal tokens of a template into values: strings, single characters, integers and
 * floating-point numbers. The unquoting functions walk the text with a moving index, and each
 * character says whether it is to be written as UTF-8 or as one raw byte. The number parsers check
 * underscores with the base prefix still in place, then skip them when computing. A malformed
 * literal gives nullopt instead of an error text, so the caller words the message.
 */
#include "output/template/literals.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/utf8.h"

namespace qv::tmpl::detail {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Underscores may only stand between digits, or after a base prefix.
bool underscoreOk(std::string_view s) {
  // `saw` is the kind of the last character: '^' none yet, '0' a digit or base prefix, '_' an
  // underscore, '!' anything else. An underscore needs '0' before it and a digit after it, so
  // "1_000" and "0x_1f" pass while "_1", "1__0", "1_.5" and "1_" fail.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if ((s[i] >= '0' && s[i] <= '9') || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// strtod rather than std::from_chars: the latter pulls the math library into
// every start of the program. The program never leaves the "C" locale.
std::optional<double> toDouble(std::string_view v) {
  // strtod skips leading blanks by itself, which would let " 1" pass as a number.
  if (v.empty() || std::isspace(static_cast<unsigned char>(v[0]))) return std::nullopt;
  std::string text(v);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would be
  // taken for this call's.
  errno = 0;
  double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // Out of range: too large, or too small to be anything but zero.
  if (errno == ERANGE && (std::isinf(d) || d == 0)) return std::nullopt;
  return d;
}

}  // namespace

// After nullopt `i` may already stand inside the escape, so a caller must give up on the literal
// and not resume from there.
std::optional<std::pair<char32_t, bool>> unquoteChar(std::string_view s, size_t& i, char quote) {
  if (i >= s.size()) return std::nullopt;
  auto c = static_cast<unsigned char>(s[i]);
  if (c == static_cast<unsigned char>(quote)) return std::nullopt;
  if (c >= 0x80) {
    auto [r, len] = utf8::decode(s.substr(i));
    i += len;
    if (r == utf8::kInvalid) return std::make_pair(static_cast<char32_t>(c), false);
    return std::make_pair(r, true);
  }
  if (c != '\\') {
    ++i;
    return std::make_pair(static_cast<char32_t>(c), false);
  }
  if (i + 1 >= s.size()) return std::nullopt;
  char e = s[i + 1];
  i += 2;
  switch (e) {
    case 'a': return std::make_pair(U'\a', false);
    case 'b': return std::make_pair(U'\b', false);
    case 'f': return std::make_pair(U'\f', false);
    case 'n': return std::make_pair(U'\n', false);
    case 'r': return std::make_pair(U'\r', false);
    case 't': return std::make_pair(U'\t', false);
    case 'v': return std::make_pair(U'\v', false);
    case '\\': return std::make_pair(U'\\', false);
    case '\'':
    case '"':
      // The other kind of quote has no escape: \' is malformed in a "..." string, and \" in a
      // character constant.
      if (e != quote) return std::nullopt;
      return std::make_pair(static_cast<char32_t>(e), false);
    case 'x':
    case 'u':
    case 'U': {
      size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (i + n > s.size()) return std::nullopt;
      char32_t v = 0;
      for (size_t k = 0; k < n; ++k) {
        if (!isHexDigit(s[i + k])) return std::nullopt;
        v = v * 16 + static_cast<char32_t>(hexValue(s[i + k]));
      }
      i += n;
      if (e == 'x') return std::make_pair(v, false);
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
      return std::make_pair(v, true);
    }
    default:
      if (e >= '0' && e <= '7') {
        // Octal escapes have exactly three digits, the first already taken as `e`: \101 gives (1 *
        // 8 + 0) * 8 + 1 = 65. From \400, which is 256, the value no longer fits a byte.
        if (i + 2 > s.size()) return std::nullopt;
        char32_t v = static_cast<char32_t>(e - '0');
        for (size_t k = 0; k < 2; ++k) {
          char d = s[i + k];
          if (d < '0' || d > '7') return std::nullopt;
          v = v * 8 + static_cast<char32_t>(d - '0');
        }
        i += 2;
        if (v > 255) return std::nullopt;
        return std::make_pair(v, false);
      }
      return std::nullopt;
  }
}

std::optional<std::string> unquoteString(std::string_view q) {
  if (q.size() < 2) return std::nullopt;
  // The last character is dropped unseen, so the caller must pass a token that really ends with
  // its quote.
  std::string_view body = q.substr(1, q.size() - 2);
  std::string out;
  if (q[0] == '`') {
    // Backslashes stay as they are in a raw string. Carriage returns are dropped, so CRLF and LF
    // texts give the same value.
    for (char c : body) {
      if (c != '\r') out += c;
    }
    return out;
  }
  for (size_t i = 0; i < body.size();) {
    auto r = unquoteChar(body, i, '"');
    if (!r) return std::nullopt;
    if (r->second) utf8::append(out, r->first);
    else out += static_cast<char>(r->first);
  }
  return out;
}

std::optional<std::pair<uint64_t, bool>> parseIntLiteral(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Underscores may follow the base prefix, so they are checked with it.
  if (s.find('_') != std::string_view::npos && !underscoreOk(s)) return std::nullopt;
  int base = 10;
  // A plain leading zero means octal: "017" is 15, and "08" fails at the digit check below. A lone
  // "0" is too short for this branch and stays decimal.
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x') { base = 16; s.remove_prefix(2); }
    else if (p == 'o') { base = 8; s.remove_prefix(2); }
    else if (p == 'b') { base = 2; s.remove_prefix(2); }
    else { base = 8; s.remove_prefix(1); }
  }
  uint64_t v = 0;
  bool any = false;
  for (char c : s) {
    if (c == '_') continue;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (isHexDigit(c)) d = hexValue(c);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    // Checked before multiplying, since the product would wrap silently. In base 10 with v =
    // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and passes, while 6 is
    // refused.
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    any = true;
  }
  if (!any && base != 8) return std::nullopt;
  return std::make_pair(v, neg);
}

std::optional<double> parseFloatLiteral(std::string_view s) {
  if (s.find('_') != std::string_view::npos && !underscoreOk(s)) return std::nullopt;
  std::string t;
  for (char c : s) {
    if (c != '_') t += c;
  }
  bool neg = false;
  std::string_view v = t;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  // The sign is already off; strtod would accept a second one, as in "+-1".
  if (v.empty() || v[0] == '+' || v[0] == '-') return std::nullopt;
  if (v.size() > 2 && v[0] == '0' && (v[1] | 0x20) == 'x') {
    std::string_view h = v.substr(2);
    // strtod also reads hexadecimal digits without an exponent, but here the p is required.
    if (h.find_first_of("pP") == std::string_view::npos || h[0] == '+' || h[0] == '-') return std::nullopt;
  }
  auto d = toDouble(v);
  if (!d) return std::nullopt;
  return neg ? -*d : *d;
}

bool isHexInt(std::string_view s) {
  return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && s.find_first_of("pP") == std::string_view::npos;
}

}  // namespace qv::tmpl::detail
