#pragma once
// A point in time read from the several layouts the service uses. The zone
// offset that was read stays with the value, and it writes back as RFC 3339 at
// whole seconds (null for the zero time).
#include <chrono>
#include <compare>
#include <string>
#include <string_view>

#include "core/json_text.h"
#include "core/result.h"
#include "core/timestamp.h"

namespace qv::api {

class FlexibleTime {
 public:
  // Seconds from the Unix epoch to the zero time, 0001-01-01T00:00:00Z.
  static constexpr int64_t kZeroUnix = -62135596800;

  FlexibleTime();  // the zero time
  explicit FlexibleTime(const Timestamp& t);

  // JSON null, "" and a text of only quotes give the zero time.
  static Result<FlexibleTime> fromJson(const Json& value);
  // The same for the text of a JSON string (or of another value, as dumped).
  static Result<FlexibleTime> fromJsonText(std::string_view text);
  // Reads an unquoted text by the accepted layouts; empty text is the zero time.
  static Result<FlexibleTime> parse(std::string_view text);
  Json toJson() const;

  bool isZero() const { return t_.isZero; }
  const Timestamp& timestamp() const { return t_; }
  int64_t unixSeconds() const { return t_.unixSeconds; }
  int32_t nanos() const { return t_.nanos; }
  int32_t offsetSeconds() const { return t_.offsetSeconds; }
  Timestamp::Civil civil() const { return t_.civil(); }

  // By example layout (core/time_layout.h).
  std::string format(std::string_view layout) const;
  // "2024-03-05 22:07:09.5 +0800 +0800"; "... +0000 UTC" for UTC.
  std::string string() const;

  // Order and difference of the instants, whatever the zones.
  bool equal(const FlexibleTime& o) const { return compare(o) == 0; }
  int compare(const FlexibleTime& o) const;
  bool before(const FlexibleTime& o) const { return compare(o) < 0; }
  bool after(const FlexibleTime& o) const { return compare(o) > 0; }
  // this - o, held at the limits of the nanosecond range.
  std::chrono::nanoseconds sub(const FlexibleTime& o) const;

  // Same instant in the same zone.
  friend bool operator==(const FlexibleTime& a, const FlexibleTime& b) { return a.t_ == b.t_; }

 private:
  Timestamp t_;
};

}  // namespace qv::api
