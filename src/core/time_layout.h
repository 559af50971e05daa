#pragma once
// Formatting and parsing of Timestamps by example layouts: a layout is the
// reference moment Mon Jan 2 15:04:05 -0700 MST 2006 written the way a value
// should look ("2006-01-02 15:04", "Jan _2 15:04:05", "2006-01-02T15:04:05Z07:00").
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/timestamp.h"

namespace qv {

inline constexpr std::string_view kLayoutRfc3339 = "2006-01-02T15:04:05Z07:00";
// The general text form: "2024-03-05 22:07:09.5 +0800 +0800" (zone name "UTC"
// for a zero offset, otherwise the offset again since fixed zones carry no name).
inline constexpr std::string_view kLayoutText = "2006-01-02 15:04:05.999999999 -0700 MST";

std::string formatTime(const Timestamp& t, std::string_view layout);

// RFC 3339 at whole seconds, the layout every record is written with, into
// `buf` without walking the layout: its length, or 0 for what only the general
// path writes (years outside 0000-9999, offsets of 100 hours or more).
inline constexpr size_t kRfc3339Max = 25;
size_t formatRfc3339(const Timestamp& t, char (&buf)[kRfc3339Max]);

// Reads `value` by `layout`. Every numeric date and time element, fractions
// and the numeric or Z zone forms can be read; names (Jan, Mon, MST, PM) are
// format-only. A fraction after the seconds is accepted even when the layout
// has none. Without a zone in the layout the value is read as UTC.
Result<Timestamp> parseTime(std::string_view layout, std::string_view value);

}  // namespace qv
