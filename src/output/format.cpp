#include "output/format.h"

#include <fmt/format.h>

#include "core/quote.h"

namespace qv::output {
namespace {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

}  // namespace

Result<Format> parseFormat(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (t.empty()) return Format(kFormatSimple);
  if (t == kFormatJson || t == kFormatSimple || t == kFormatTable) return Format(t);
  return Error::make(fmt::format("invalid format {}: expected json, simple, or table", quoted(text)));
}

Result<TimeFormat> parseTimeFormat(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (t.empty()) return TimeFormat(kTimeAbsolute);
  if (t == kTimeAbsolute || t == kTimeRelative) return TimeFormat(t);
  return Error::make(fmt::format("invalid time format {}: expected absolute or relative", quoted(text)));
}

}  // namespace qv::output
