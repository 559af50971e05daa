/*
 * Turns typed layout and time-style names into checked values: the text is trimmed, blank falls
 * back to a default, and an unknown name becomes an error listing the choices. Both time parsers
 * share one reader and differ in letter case and in what the error quotes.
 */
#include "output/format.h"

#include <fmt/format.h>

#include "core/quote.h"
#include "core/strings.h"

namespace qv::output {

Result<Format> parseFormat(std::string_view text) {
  std::string_view t = strings::trimSpace(text);
  if (t.empty()) return Format(kFormatSimple);
  if (t == kFormatJson || t == kFormatSimple || t == kFormatTable) return Format(t);
  return Error::make(fmt::format("invalid format {}: expected json, simple, or table", quoted(text)));
}

namespace {

// `t` is already trimmed; `shown` is what a refusal quotes.
Result<TimeFormat> readTimeFormat(std::string_view t, std::string_view shown) {
  if (t.empty()) return TimeFormat(kTimeAbsolute);
  if (t == kTimeAbsolute || t == kTimeRelative) return TimeFormat(t);
  return Error::make(fmt::format("invalid time format {}: expected absolute or relative", quoted(shown)));
}

}  // namespace

Result<TimeFormat> parseTimeFormat(std::string_view text) { return readTimeFormat(strings::trimSpace(text), text); }

Result<TimeFormat> parseTimeFormatIgnoringCase(std::string_view text) {
  // " Relative " becomes "relative" and is accepted here, while parseTimeFormat refuses it.
  std::string t = strings::toLower(strings::trimSpace(text));
  return readTimeFormat(t, t);
}

}  // namespace qv::output
