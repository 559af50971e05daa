/*
 * Renders Json trees as text, indented or compact, and makes key-sorted copies. One recursive
 * writer serves both layouts and hands strings and numbers to the two append functions, which keep
 * no state and can be used on their own. Output follows the tree's insertion order, so sorting is
 * a separate step to take before writing.
 */
#include "core/json_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/utf8.h"

namespace qv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes a JSON string can carry unchanged: printable ASCII except the quote and
// the backslash, and in the HTML-safe form also except <, > and &.
constexpr std::array<bool, 256> copyAsIsTable(bool htmlSafe) {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c)
    t[c] = c != '"' && c != '\\' && !(htmlSafe && (c == '<' || c == '>' || c == '&'));
  return t;
}
constexpr auto kCopyAsIs = copyAsIsTable(false);
constexpr auto kCopyAsIsHtmlSafe = copyAsIsTable(true);

void appendUnicodeEscape(std::string& out, unsigned cp) {
  out += "\\u";
  out += kHex[(cp >> 12) & 0xF];
  out += kHex[(cp >> 8) & 0xF];
  out += kHex[(cp >> 4) & 0xF];
  out += kHex[cp & 0xF];
}

// Writes v at the current position without a leading break; `depth` is the level of the line v
// starts on. Children go on lines at depth + 1 and the closing bracket returns to depth, so the
// elements of a top-level array are indented by two spaces.
void write(std::string& out, const Json& v, int depth, bool indent, bool htmlSafe) {
  auto newline = [&](int d) {
    if (!indent) return;
    out += '\n';
    out.append(static_cast<size_t>(d) * 2, ' ');
  };
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      appendJsonNumber(out, v);
      return;
    case Json::value_t::string:
      appendJsonString(out, v.get_ref<const std::string&>(), htmlSafe);
      return;
    // JSON has no binary form, so such a value is written as null.
    case Json::value_t::binary:
      out += "null";
      return;
    case Json::value_t::array: {
      // An empty container stays on one line even in the indented form.
      if (v.empty()) { out += "[]"; return; }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write(out, e, depth + 1, indent, htmlSafe);
      }
      newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::object: {
      if (v.empty()) { out += "{}"; return; }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        appendJsonString(out, it.key(), htmlSafe);
        out += indent ? ": " : ":";
        write(out, it.value(), depth + 1, indent, htmlSafe);
      }
      newline(depth);
      out += '}';
      return;
    }
  }
}

}  // namespace

void appendJsonNumber(std::string& out, const Json& v) {
  if (v.is_number_float()) {
    std::string s = v.dump();
    // "3.0" becomes "3" while "1.5" stays. NaN and infinity are dumped as "null", which passes
    // through unchanged.
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    out += s;
  } else {
    out += v.dump();
  }
}

void appendJsonString(std::string& out, std::string_view s, bool htmlSafe) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Most text needs no escape: copy such a run at once, not byte by byte.
    const auto& copyAsIs = htmlSafe ? kCopyAsIsHtmlSafe : kCopyAsIs;
    size_t plain = i;
    while (plain < s.size() && copyAsIs[static_cast<unsigned char>(s[plain])]) ++plain;
    out.append(s.data() + i, plain - i);
    i = plain;
    // The run reached the end of the text, and reading s[i] below would go past it.
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<': case '>': case '&':
          if (htmlSafe) appendUnicodeEscape(out, c); else out += static_cast<char>(c);
          break;
        default:
          if (c < 0x20) appendUnicodeEscape(out, c); else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    auto [cp, len] = utf8::decode(s.substr(i));
    if (cp == utf8::kInvalid) {
      out += "\\ufffd";
      // Only one byte is skipped, so decoding starts afresh at the next byte and valid text after
      // a bad one survives.
      i += 1;
      continue;
    }
    // C1 controls (U+009B is a one-character CSI) would act on a terminal that
    // shows the document; U+2028/9 end lines in JavaScript.
    if ((cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029) appendUnicodeEscape(out, cp);
    else out.append(s.substr(i, len));
    i += len;
  }
  out += '"';
}

std::string jsonIndented(const Json& value) {
  std::string out;
  write(out, value, 0, true, true);
  out += '\n';
  return out;
}

Json sortedKeys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(sortedKeys(v));
    return out;
  }
  if (!value.is_object()) return value;
  // Pointers into `value` spare copying the keys; they stay good because `value` isn't changed
  // here.
  std::vector<const std::string*> keys;
  keys.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
  // std::string compares as unsigned bytes.
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  Json out = Json::object();
  // ordered_json keeps insertion order, so adding the members in sorted order is what fixes the
  // output order: "Zeta" (Z is 0x5a) comes before "alpha" (a is 0x61).
  for (const std::string* k : keys) out[*k] = sortedKeys(value[*k]);
  return out;
}

std::string jsonCompact(const Json& value, bool htmlSafe) {
  std::string out;
  write(out, value, 0, false, htmlSafe);
  return out;
}

}  // namespace qv
