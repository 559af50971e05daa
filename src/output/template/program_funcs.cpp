#include "output/template/program_funcs.h"

#include <fmt/format.h>

#include "core/json_text.h"
#include "core/utf8.h"

namespace qv::tmpl {
namespace {

// A run of code points that map by a fixed offset; stride 2 covers the
// alternating upper/lower pairs of the Latin and Cyrillic extensions.
struct CaseRange {
  char32_t lo, hi;
  int delta;
  int stride;
};

constexpr CaseRange kToUpper[] = {
    {0x61, 0x7A, -32, 1},     {0xB5, 0xB5, 0x39C - 0xB5, 1}, {0xE0, 0xF6, -32, 1},    {0xF8, 0xFE, -32, 1},
    {0xFF, 0xFF, 0x178 - 0xFF, 1}, {0x101, 0x12F, -1, 2},  {0x131, 0x131, 0x49 - 0x131, 1},
    {0x133, 0x137, -1, 2},    {0x13A, 0x148, -1, 2},      {0x14B, 0x177, -1, 2},   {0x17A, 0x17E, -1, 2},
    {0x17F, 0x17F, 0x53 - 0x17F, 1}, {0x1CE, 0x1DC, -1, 2}, {0x1DF, 0x1EF, -1, 2}, {0x1F9, 0x21F, -1, 2},
    {0x223, 0x233, -1, 2},    {0x3AC, 0x3AC, -38, 1},     {0x3AD, 0x3AF, -37, 1},  {0x3B1, 0x3C1, -32, 1},
    {0x3C2, 0x3C2, -31, 1},   {0x3C3, 0x3CB, -32, 1},     {0x3CC, 0x3CC, -64, 1},  {0x3CD, 0x3CE, -63, 1},
    {0x430, 0x44F, -32, 1},   {0x450, 0x45F, -80, 1},     {0x461, 0x481, -1, 2},   {0x48B, 0x4BF, -1, 2},
    {0x4C2, 0x4CE, -1, 2},    {0x4CF, 0x4CF, -15, 1},     {0x4D1, 0x52F, -1, 2},   {0x561, 0x586, -48, 1},
    {0x1E01, 0x1E95, -1, 2},  {0x1EA1, 0x1EFF, -1, 2},    {0x2170, 0x217F, -16, 1}, {0x24D0, 0x24E9, -26, 1},
    {0xFF41, 0xFF5A, -32, 1}, {0x10428, 0x1044F, -40, 1},
};

constexpr CaseRange kToLower[] = {
    {0x41, 0x5A, 32, 1},      {0xC0, 0xD6, 32, 1},        {0xD8, 0xDE, 32, 1},     {0x100, 0x12E, 1, 2},
    {0x130, 0x130, 0x69 - 0x130, 1}, {0x132, 0x136, 1, 2}, {0x139, 0x147, 1, 2},    {0x14A, 0x176, 1, 2},
    {0x178, 0x178, 0xFF - 0x178, 1}, {0x179, 0x17D, 1, 2}, {0x1CD, 0x1DB, 1, 2},    {0x1DE, 0x1EE, 1, 2},
    {0x1F8, 0x21E, 1, 2},     {0x222, 0x232, 1, 2},       {0x386, 0x386, 38, 1},   {0x388, 0x38A, 37, 1},
    {0x38C, 0x38C, 64, 1},    {0x38E, 0x38F, 63, 1},      {0x391, 0x3A1, 32, 1},   {0x3A3, 0x3AB, 32, 1},
    {0x400, 0x40F, 80, 1},    {0x410, 0x42F, 32, 1},      {0x460, 0x480, 1, 2},    {0x48A, 0x4BE, 1, 2},
    {0x4C0, 0x4C0, 15, 1},    {0x4C1, 0x4CD, 1, 2},       {0x4D0, 0x52E, 1, 2},    {0x531, 0x556, 48, 1},
    {0x1E00, 0x1E94, 1, 2},   {0x1EA0, 0x1EFE, 1, 2},     {0x2160, 0x216F, 16, 1}, {0x24B6, 0x24CF, 26, 1},
    {0xFF21, 0xFF3A, 32, 1},  {0x10400, 0x10427, 40, 1},
};

template <size_t N>
char32_t mapCase(char32_t r, const CaseRange (&table)[N]) {
  for (const auto& c : table) {
    if (r < c.lo) break;
    if (r <= c.hi && (c.stride == 1 || (r - c.lo) % 2 == 0)) {
      return static_cast<char32_t>(static_cast<int64_t>(r) + c.delta);
    }
  }
  return r;
}

template <size_t N>
std::string convertCase(std::string_view s, const CaseRange (&table)[N]) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(mapCase(c, table));
      ++i;
      continue;
    }
    auto [r, len] = utf8::decode(s.substr(i));
    utf8::append(out, r == utf8::kInvalid ? 0xFFFD : mapCase(r, table));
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

std::string toUpper(std::string_view s) { return convertCase(s, kToUpper); }
std::string toLower(std::string_view s) { return convertCase(s, kToLower); }

std::string truncate(std::string_view s, int64_t n) {
  if (n < 1 || static_cast<uint64_t>(n) >= s.size()) return std::string(s);
  auto len = static_cast<size_t>(n);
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
                          if (args[1].kind() == Value::Kind::Int) n = args[1].asInt();
                          else if (args[1].kind() == Value::Kind::Uint) n = args[1].asUint() > INT64_MAX ? INT64_MAX : static_cast<int64_t>(args[1].asUint());
                          else return wrongType("int", args[1]);
                          return Value(truncate(args[0].asString(), n));
                        },
                        2, 2};
  funcs["json"] = Func{[](std::span<const Value> args) -> Result<Value> {
                         auto j = toJson(args[0]);
                         if (!j) return j.error();
                         std::string text = jsonCompact(*j, false);
                         while (!text.empty() && text.back() == '\n') text.pop_back();
                         return Value(std::move(text));
                       },
                       1, 1};
  return funcs;
}

Func timeFunc(TimeFormatter formatter) {
  return Func{[formatter = std::move(formatter)](std::span<const Value> args) -> Result<Value> {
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
