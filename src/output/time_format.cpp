/*
 * Turns instants into display text, absolute or relative to a given now. The relative paths reduce
 * two instants to whole seconds, and agoText picks the unit. relativeTimeAhead reuses that wording
 * and rewrites it for instants still to come. The formatting functions deal with the zero time
 * first, so it never reaches the date arithmetic.
 */
#include "output/time_format.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "core/time_layout.h"
#include "output/format.h"

namespace qv::output {
namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

std::string ago(int64_t n, const char* unit) {
  if (n == 1) return fmt::format("1 {} ago", unit);
  return fmt::format("{} {}s ago", n, unit);
}

// Whole seconds between the two instants, whichever comes first.
int64_t distanceSeconds(const Timestamp& a, const Timestamp& b) {
  int64_t secs = 0;
  // A difference too large for int64_t is held at the maximum.
  if (__builtin_sub_overflow(a.unixSeconds, b.unixSeconds, &secs)) return std::numeric_limits<int64_t>::max();
  int64_t nanos = int64_t{a.nanos} - b.nanos;
  // Both parts change sign together, so 10 s minus 12.5 s (-2 s, -500000000 ns) becomes 2 s and a
  // positive fraction. The minimum value has no positive counterpart and is caught before the
  // negation.
  if (secs < 0 || (secs == 0 && nanos < 0)) {
    if (secs == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
    secs = -secs;
    nanos = -nanos;
  }
  // For 5 s 100 ns minus 3 s 200 ns, secs is 2 and nanos is -100, which gives 1 whole second.
  if (nanos < 0) --secs;  // borrow: the fraction counts toward the lower whole second
  return secs;
}

}  // namespace

// Division drops the remainder: 90 seconds reads "1 minute ago" and 13 days "1 week ago".
std::string agoText(int64_t d) {
  if (d < kMinute) return "just now";
  if (d < kHour) return ago(d / kMinute, "minute");
  if (d < kDay) return ago(d / kHour, "hour");
  if (d < 7 * kDay) return ago(d / kDay, "day");
  if (d < 30 * kDay) return ago(d / (7 * kDay), "week");
  // Tested ahead of the month case, which takes what remains: 364 days reads "12 months ago", 365
  // days "1 year ago".
  if (d >= 365 * kDay) return ago(d / (365 * kDay), "year");
  return ago(d / (30 * kDay), "month");
}

std::string relativeTime(const Timestamp& t, const Timestamp& now) { return agoText(distanceSeconds(now, t)); }

std::string relativeTimeAhead(const api::FlexibleTime& t, const api::FlexibleTime& now) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  auto d = now.sub(t);
  if (d >= std::chrono::nanoseconds(0)) return agoText(duration_cast<seconds>(d).count());
  std::string past = agoText(duration_cast<seconds>(-d).count());
  // This text has no " ago" to cut off, so it must be caught before the substr below.
  if (past == "just now") return "in less than a minute";
  return "in " + past.substr(0, past.size() - std::string_view(" ago").size());
}

std::string formatTime(const Timestamp& t, std::string_view timeFormat, const Timestamp& now) {
  if (t.isZero) return "unknown";
  if (timeFormat == kTimeRelative) return relativeTime(t, now);
  return qv::formatTime(t, "2006-01-02 15:04");
}

std::string formatTime(const Timestamp& t, std::string_view timeFormat) {
  if (t.isZero) return "unknown";
  // The clock is read only for the relative form; the absolute form ignores now, so an empty one
  // will do.
  return output::formatTime(t, timeFormat, timeFormat == kTimeRelative ? Timestamp::now() : Timestamp{});
}

std::string formatFlexibleTime(const api::FlexibleTime& t, std::string_view timeFormat, const Timestamp& now) {
  if (t.isZero()) return "unknown";
  return output::formatTime(t.timestamp(), timeFormat, now);
}

std::string formatFlexibleTime(const api::FlexibleTime& t, std::string_view timeFormat) {
  if (t.isZero()) return "unknown";
  return output::formatTime(t.timestamp(), timeFormat);
}

}  // namespace qv::output
