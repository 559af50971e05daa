/*
 * Trims, compares, splits and rewrites text byte by byte; only trimUnicodeSpace decodes UTF-8. The
 * trimming and splitting functions return views into the caller's text, which must outlive them,
 * while the others that produce text return strings of their own.
 */
#include "core/strings.h"

#include "core/utf8.h"

namespace qv::strings {
namespace {

bool isUnicodeSpace(char32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Plain range tests keep the result independent of the locale and leave bytes above 0x7F alone.
char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view trimSpace(std::string_view s) { return trimRight(trimLeft(s, kAsciiSpace), kAsciiSpace); }

std::string_view trimUnicodeSpace(std::string_view s) {
  // `begin == s.size()` means no visible character has been met yet. The scan runs forward over
  // the whole text because UTF-8 is decoded from the front, and `end` moves past each non-space.
  // For U+00A0 then "a b ", begin is 2 and end is 5, giving "a b".
  size_t begin = s.size();
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = utf8::decode(s.substr(i));
    if (!isUnicodeSpace(cp)) {
      if (begin == s.size()) begin = i;
      end = i + len;
    }
    i += len;
  }
  if (begin == s.size()) return {};
  return s.substr(begin, end - begin);
}

std::string_view trimLeft(std::string_view s, std::string_view chars) {
  size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view trimRight(std::string_view s, std::string_view chars) {
  size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

bool isBlank(std::string_view s) { return s.find_first_not_of(kAsciiSpace) == std::string_view::npos; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerByte(a[i]) != lowerByte(b[i])) return false;
  return true;
}

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerByte(c);
  return out;
}

std::string toUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperByte(c);
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t i = s.find(sep);
    // With no separator left, i is npos and substr takes the whole remainder, so "a," gives "a"
    // and "".
    parts.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return parts;
    s.remove_prefix(i + 1);
  }
}

std::vector<std::string_view> splitFields(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    // Trimming first swallows a whole run of spaces, so no empty field arises and trailing space
    // ends the loop.
    s = trimLeft(s, kAsciiSpace);
    if (s.empty()) return out;
    size_t e = s.find_first_of(kAsciiSpace);
    out.push_back(s.substr(0, e));
    if (e == std::string_view::npos) return out;
    s.remove_prefix(e);
  }
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so replacing "a" by "aa" does not match its own output.
    pos += to.size();
  }
  return text;
}

}  // namespace qv::strings
