#include "core/quote.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace qv {
namespace {

bool printable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
  if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  if (cp >= 0x200B && cp <= 0x200F) return false;  // invisible format characters
  return true;
}

}  // namespace

std::string quoted(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (printable(c)) out += static_cast<char>(c);
          else out += fmt::format("\\x{:02x}", c);
      }
      ++i;
      continue;
    }
    auto [cp, len] = utf8::decode(s.substr(i));
    if (cp == utf8::kInvalid) {
      out += fmt::format("\\x{:02x}", c);
      ++i;
      continue;
    }
    if (printable(cp)) out.append(s.substr(i, len));
    else if (cp <= 0xFFFF) out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
    else out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace qv
