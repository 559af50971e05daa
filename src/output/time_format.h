#pragma once
// Timestamps as list and view commands print them: "2024-03-05 14:07" in the
// zone the time was sent in, or relative to now ("3 days ago").
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "api/records/flexible_time.h"
#include "core/timestamp.h"

namespace qv::output {

// Where "now" comes from; tests pass a fixed instant.
using NowFunc = std::function<Timestamp()>;

// "unknown" for the zero time; "relative" gives the relative form, any other
// format the absolute one. Call it as output::formatTime: qv::formatTime takes
// the same arguments (with a layout) and argument lookup finds both.
std::string formatTime(const Timestamp& t, std::string_view timeFormat);
std::string formatTime(const Timestamp& t, std::string_view timeFormat, const Timestamp& now);
std::string formatFlexibleTime(const api::FlexibleTime& t, std::string_view timeFormat);
std::string formatFlexibleTime(const api::FlexibleTime& t, std::string_view timeFormat, const Timestamp& now);

// "just now", "5 minutes ago", ... "2 years ago" for a distance in whole seconds.
std::string agoText(int64_t seconds);
// agoText of the distance; a future time reads the same as a past one.
std::string relativeTime(const Timestamp& t, const Timestamp& now);
// agoText of the distance, held at the nanosecond range (about 292 years); a
// future time reads "in 3 hours" ("in less than a minute" under a minute).
std::string relativeTimeAhead(const api::FlexibleTime& t, const api::FlexibleTime& now);

}  // namespace qv::output
