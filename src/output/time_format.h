#pragma once
// Timestamps as list and view commands print them: "2024-03-05 14:07" in the
// zone the time was sent in, or relative to now ("3 days ago").
#include <functional>
#include <string>
#include <string_view>

#include "api/records/flexible_time.h"
#include "core/timestamp.h"

namespace qv::output {

// Where "now" comes from; tests pass a fixed instant.
using NowFunc = std::function<Timestamp()>;

// The current time in UTC.
Timestamp currentTime();

// "unknown" for the zero time; "relative" gives the relative form, any other
// format the absolute one. Call it as output::formatTime: qv::formatTime takes
// the same arguments (with a layout) and argument lookup finds both.
std::string formatTime(const Timestamp& t, std::string_view timeFormat);
std::string formatTime(const Timestamp& t, std::string_view timeFormat, const Timestamp& now);
std::string formatFlexibleTime(const api::FlexibleTime& t, std::string_view timeFormat);
std::string formatFlexibleTime(const api::FlexibleTime& t, std::string_view timeFormat, const Timestamp& now);

// "just now", "5 minutes ago", ... "2 years ago"; a future time reads the same
// as a past one at the same distance.
std::string relativeTime(const Timestamp& t, const Timestamp& now);

}  // namespace qv::output
