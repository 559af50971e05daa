/*
 * Puts text in double quotes, with escapes for characters that would be invisible or act on a
 * terminal. The walk decodes one code point at a time, and a predicate given by the caller decides
 * which ones go through as they are.
 */
#include "core/quote.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace qv {
namespace {

bool printableInMessage(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
  if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  if (cp >= 0x200B && cp <= 0x200F) return false;  // invisible format characters
  return true;
}

void appendEscape(std::string& out, char32_t cp) {
  switch (cp) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (cp < 0x80) out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
  else if (cp <= 0xFFFF) out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
  else out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
}

}  // namespace

void appendQuotedEscaped(std::string& out, std::string_view s, bool (*keep)(char32_t)) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = utf8::decode(s.substr(i));
    if (cp == utf8::kInvalid) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    // Handled before `keep` is asked, so no predicate can let a bare quote end the literal early.
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (keep(cp)) {
      out.append(s.substr(i, len));
    } else {
      appendEscape(out, cp);
    }
    i += len;
  }
  out += '"';
}

std::string quoted(std::string_view s) {
  std::string out;
  appendQuotedEscaped(out, s, printableInMessage);
  return out;
}

}  // namespace qv
