#pragma once
// A point in time together with the UTC offset it was written in, so that
// absolute times print in the zone the service sent them in.
#include <cstdint>
#include <string>

namespace qv {

struct Timestamp {
  int64_t unixSeconds = 0;
  int32_t nanos = 0;          // 0..999'999'999
  int32_t offsetSeconds = 0;  // zone offset east of UTC
  bool isZero = true;         // the zero time ("no time")

  static Timestamp fromUnix(int64_t seconds, int32_t nanos = 0, int32_t offsetSeconds = 0);
  // The wall clock's time, in UTC.
  static Timestamp now();

  // Local civil time in the stamp's own zone.
  struct Civil {
    int64_t year;
    int month, day, hour, minute, second;
  };
  Civil civil() const;

  // 2006-01-02T15:04:05Z07:00 with fractional seconds when non-zero.
  std::string rfc3339() const;
  // The general text form: "2006-01-02 15:04:05 +0000 UTC" (fraction when non-zero;
  // a non-zero offset is repeated as the zone name: "+0800 +0800").
  std::string text() const;

  friend bool operator==(const Timestamp& a, const Timestamp& b) {
    return a.isZero == b.isZero && a.unixSeconds == b.unixSeconds && a.nanos == b.nanos &&
           a.offsetSeconds == b.offsetSeconds;
  }
};

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d);

}  // namespace qv
