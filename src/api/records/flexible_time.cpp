#include "api/records/flexible_time.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>

#include "core/quote.h"
#include "core/time_layout.h"

namespace qv::api {
namespace {

// Tried in this order; the first that reads the whole text wins.
constexpr std::array<std::string_view, 7> kLayouts = {
    "2006-01-02T15:04:05Z07:00",
    "2006-01-02T15:04:05Z",
    "2006-01-02T15:04:05",
    "2006-01-02 15:04:05",
    "2006-01-02",
    "2006-01-02T15:04:05.999999999Z07:00",
    "2006-01-02T15:04:05.999999999Z",
};

// The flag is set by hand because isZero() and toJson() look at it and not at the seconds.
Timestamp zeroStamp() {
  Timestamp t = Timestamp::fromUnix(FlexibleTime::kZeroUnix);
  t.isZero = true;
  return t;
}

}  // namespace

FlexibleTime::FlexibleTime() : t_(zeroStamp()) {}

FlexibleTime::FlexibleTime(const Timestamp& t) : t_(t) {
  // A flagged stamp is replaced whole, so whatever seconds it carried, it equals a
  // default-constructed value.
  if (t.isZero) {
    t_ = zeroStamp();
  } else if (t.unixSeconds == kZeroUnix && t.nanos == 0) {
    // The zero instant read in some zone is still the zero time.
    t_.isZero = true;
  }
}

Result<FlexibleTime> FlexibleTime::parse(std::string_view text) {
  if (text.empty()) return FlexibleTime();
  // The error is made only once every layout has failed: most texts match
  // the first, and an error is an allocation.
  std::optional<Error> last;
  for (std::string_view layout : kLayouts) {
    Result<Timestamp> r = parseTime(layout, text);
    if (r.ok()) return FlexibleTime(*r);
    last = r.error();
  }
  return Error::wrap(fmt::format("failed to parse time {}", quoted(text)), *last);
}

Result<FlexibleTime> FlexibleTime::fromJson(const Json& value) {
  if (value.is_null()) return FlexibleTime();
  // Non-text values are read from their JSON text, so a number of seconds
  // fails with its digits in the message.
  if (value.is_string()) return fromJsonText(value.get_ref<const std::string&>());
  return fromJsonText(value.dump());
}

Result<FlexibleTime> FlexibleTime::fromJsonText(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return parse(s);
}

Json FlexibleTime::toJson() const {
  if (isZero()) return Json(nullptr);
  return Json(formatTime(t_, kLayoutRfc3339));
}

std::string FlexibleTime::format(std::string_view layout) const { return formatTime(t_, layout); }

std::string FlexibleTime::string() const { return formatTime(t_, kLayoutText); }

int FlexibleTime::compare(const FlexibleTime& o) const {
  if (t_.unixSeconds != o.t_.unixSeconds) return t_.unixSeconds < o.t_.unixSeconds ? -1 : 1;
  if (t_.nanos != o.t_.nanos) return t_.nanos < o.t_.nanos ? -1 : 1;
  return 0;
}

std::chrono::nanoseconds FlexibleTime::sub(const FlexibleTime& o) const {
  using Rep = std::chrono::nanoseconds::rep;
  constexpr Rep kMax = std::numeric_limits<Rep>::max();
  constexpr Rep kMin = std::numeric_limits<Rep>::min();
  // The sign is picked before the arithmetic, since an overflowed result cannot tell it. The range
  // spans about 292 years, so 2024 minus the zero time gives kMax.
  const Rep limit = t_.unixSeconds >= o.t_.unixSeconds ? kMax : kMin;
  Rep secs = 0, scaled = 0, total = 0;
  // The nanos part may be negative: 5.1 s minus 3.9 s gives secs 2, scaled 2000000000, then total
  // 1200000000.
  if (__builtin_sub_overflow(t_.unixSeconds, o.t_.unixSeconds, &secs) ||
      __builtin_mul_overflow(secs, Rep{1'000'000'000}, &scaled) ||
      __builtin_add_overflow(scaled, Rep{t_.nanos} - Rep{o.t_.nanos}, &total)) {
    return std::chrono::nanoseconds(limit);
  }
  return std::chrono::nanoseconds(total);
}

}  // namespace qv::api
