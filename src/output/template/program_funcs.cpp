/*
 * Wraps plain C++ helpers as Func entries that a template can call by name. A wrapper takes
 * evaluated Values, checks their kinds where the helper needs a certain one, and returns either a
 * new Value or an Error. The wrappers index args without looking at its size, so they depend on
 * the engine enforcing the minimum and maximum counts stored in each Func. Case mapping and
 * truncation work on UTF-8 bytes and share no state except the locale.
 */
#include "output/template/program_funcs.h"

#include <fmt/format.h>
#include <locale.h>
#include <wctype.h>

#include "core/json_text.h"
#include "core/utf8.h"

namespace qv::tmpl {
namespace {

// The C library's Unicode tables: the C.UTF-8 locale of glibc covers all of
// Unicode's simple case mappings and needs no locale files. Made once and
// never freed; without it only ASCII letters change.
locale_t unicodeCtype() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t mapCase(char32_t r, bool upper) {
  // ASCII letters lie 32 apart, so 'a' (97) becomes 'A' (65). This path never asks for the locale
  // and works without it.
  if (r < 0x80) {
    if (upper && r >= 'a' && r <= 'z') return r - 32;
    if (!upper && r >= 'A' && r <= 'Z') return r + 32;
    return r;
  }
  locale_t loc = unicodeCtype();
  if (loc == static_cast<locale_t>(nullptr)) return r;
  auto wc = static_cast<wint_t>(r);
  return static_cast<char32_t>(upper ? towupper_l(wc, loc) : towlower_l(wc, loc));
}

std::string convertCase(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(mapCase(c, upper));
      ++i;
      continue;
    }
    auto [r, len] = utf8::decode(s.substr(i));
    // Invalid input becomes U+FFFD instead of stopping the conversion. The loop relies on len
    // being at least 1, for invalid bytes too.
    utf8::append(out, r == utf8::kInvalid ? 0xFFFD : mapCase(r, upper));
    i += len;
  }
  return out;
}

Error wrongType(const char* expected, const Value& got) {
  return Error::make(fmt::format("wrong type for value; expected {}; got {}", expected, got.typeName()));
}

Func caseFunc(std::string (*convert)(std::string_view)) {
  return Func{[convert](std::span<const Value> args) -> Result<Value> {
                if (args[0].kind() != Value::Kind::String) return wrongType("string", args[0]);
                return Value(convert(args[0].asString()));
              },
              1, 1};
}

}  // namespace

std::string toUpper(std::string_view s) { return convertCase(s, true); }
std::string toLower(std::string_view s) { return convertCase(s, false); }

std::string truncate(std::string_view s, int64_t n) {
  if (n < 1 || static_cast<uint64_t>(n) >= s.size()) return std::string(s);
  auto len = static_cast<size_t>(n);
  // The dots count towards n: "abcdefgh" with n = 5 keeps 2 bytes and gives "ab...", while n = 3
  // leaves no room for them and gives "abc".
  if (len > 3) return std::string(utf8::cutBytes(s, len - 3)) + "...";
  return std::string(utf8::cutBytes(s, len));
}

FuncMap programFuncs() {
  FuncMap funcs;
  funcs["upper"] = caseFunc(&toUpper);
  funcs["lower"] = caseFunc(&toLower);
  funcs["trunc"] = Func{[](std::span<const Value> args) -> Result<Value> {
                          if (args[0].kind() != Value::Kind::String) return wrongType("string", args[0]);
                          int64_t n;
                          // A Uint above INT64_MAX is capped, which still exceeds the length of
                          // any string, so the text comes back whole.
                          if (args[1].kind() == Value::Kind::Int) n = args[1].asInt();
                          else if (args[1].kind() == Value::Kind::Uint) n = args[1].asUint() > INT64_MAX ? INT64_MAX : static_cast<int64_t>(args[1].asUint());
                          else return wrongType("int", args[1]);
                          return Value(truncate(args[0].asString(), n));
                        },
                        2, 2};
  funcs["json"] = Func{[](std::span<const Value> args) -> Result<Value> {
                         auto j = toJson(args[0]);
                         if (!j) return j.error();
                         // Newlines inside JSON strings are escaped, so the loop below strips only
                         // those after the value.
                         std::string text = jsonCompact(*j, false);
                         while (!text.empty() && text.back() == '\n') text.pop_back();
                         return Value(std::move(text));
                       },
                       1, 1};
  return funcs;
}

Func timeFunc(TimeFormatter formatter) {
  return Func{[formatter = std::move(formatter)](std::span<const Value> args) -> Result<Value> {
                // A zero time has Kind::Time as well, so it reaches the formatter as a default
                // Timestamp and the formatter decides how it looks.
                if (args[0].kind() == Value::Kind::Time) return Value(formatter(args[0].asTime()));
                return Value(toText(args[0]));
              },
              1, 1};
}

FuncMap programFuncs(TimeFormatter formatter) {
  FuncMap funcs = programFuncs();
  funcs["time"] = timeFunc(std::move(formatter));
  return funcs;
}

}  // namespace qv::tmpl
