/*
 * Walks UTF-8 text one code point at a time and encodes single code points back. Validating,
 * counting, cutting and replacing share one loop: decode the rest of the view, then step by the
 * length it gives. That length is at least 1 on non-empty input, so the loops end on damaged text
 * too, with each bad byte handled as its own unit.
 */
#include "core/utf8.h"

namespace qv::utf8 {

std::pair<char32_t, size_t> decode(std::string_view s) {
  if (s.empty()) return {kInvalid, 0};
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return {c, 1};
  size_t len;
  char32_t cp;
  char32_t min;
  // Lead bytes C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so
  // neither gets a branch. The minimum catches the other overlong forms: E0 80 80 gives 0, below
  // 0x800.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
  else return {kInvalid, 1};
  if (s.size() < len) return {kInvalid, 1};
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {kInvalid, 1};
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // ED A0 80 would give 0xD800, a surrogate, which UTF-8 does not encode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
  return {cp, len};
}

void append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = decode(s.substr(i));
    if (cp == kInvalid) return false;
    i += len;
  }
  return true;
}

size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += decode(s.substr(i)).second;
  return n;
}

std::string_view cutBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = decode(s.substr(i)).second;
    // With "aé" and a limit of 2, the second character would end at byte 3, so the cut stays at 1.
    if (i + len > maxBytes) break;
    i += len;
    end = i;
  }
  return s.substr(0, end);
}

std::string sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = decode(s.substr(i));
    if (cp == kInvalid) out += "\xEF\xBF\xBD";
    else out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace qv::utf8
