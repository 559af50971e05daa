#pragma once
// Names of the list layouts (--format) and time styles (--time-format).
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv::output {

// "json", "simple" or "table".
using Format = std::string;
// "absolute" or "relative".
using TimeFormat = std::string;

inline constexpr std::string_view kFormatJson = "json";
inline constexpr std::string_view kFormatSimple = "simple";
inline constexpr std::string_view kFormatTable = "table";
inline constexpr std::string_view kTimeAbsolute = "absolute";
inline constexpr std::string_view kTimeRelative = "relative";

// Blank text means "simple"; names are case-sensitive.
Result<Format> parseFormat(std::string_view text);
// Blank text means "absolute"; names are case-sensitive and a rejected value
// is quoted as given.
Result<TimeFormat> parseTimeFormat(std::string_view text);
// The same after lower-casing ASCII letters; a rejected value is quoted
// trimmed and lower-cased.
Result<TimeFormat> parseTimeFormatIgnoringCase(std::string_view text);

}  // namespace qv::output
