/*
 * Converts between day counts, calendar dates and Timestamps, and writes a Timestamp as text.
 * unixSeconds counts in UTC; civil() adds the offset before splitting it into fields, and
 * rfc3339() and text() print those local fields beside the offset.
 */
#include "core/timestamp.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

namespace qv {

// Counts days from 1970-01-01 in 400-year eras of 146097 days. Years run from March, so the leap
// day comes last and January and February belong to the year before. 1970-01-01 becomes year 1969,
// era 4, day 135080 of it: 584388 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days before dividing by 365. The last term matters only on the era's final
  // day, 146096, which would otherwise count as year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

Timestamp Timestamp::fromUnix(int64_t seconds, int32_t nanos, int32_t offsetSeconds) {
  Timestamp t;
  t.unixSeconds = seconds;
  t.nanos = nanos;
  t.offsetSeconds = offsetSeconds;
  t.isZero = false;
  return t;
}

Timestamp Timestamp::now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  int64_t secs = ns / 1'000'000'000;
  auto frac = static_cast<int32_t>(ns % 1'000'000'000);
  // Division truncates toward zero, so before 1970 the remainder is negative: -1 ns becomes second
  // -1 plus 999999999 ns.
  if (frac < 0) {
    --secs;
    frac += 1'000'000'000;
  }
  return fromUnix(secs, frac);
}

Timestamp::Civil Timestamp::civil() const {
  int64_t local = unixSeconds + offsetSeconds;
  // Rounds down for negative times as well: local -1 is day -1, second 86399, or 23:59:59 on
  // 1969-12-31.
  int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t secs = local - days * 86400;
  Civil c{};
  unsigned m, d;
  civilFromDays(days, c.year, m, d);
  c.month = static_cast<int>(m);
  c.day = static_cast<int>(d);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  return c;
}

namespace {
std::string fraction(int32_t nanos) {
  // Past this point some digit is not zero, so the trimming loop stops before the dot.
  if (nanos == 0) return {};
  std::string f = fmt::format(".{:09d}", nanos);
  while (f.back() == '0') f.pop_back();
  return f;
}
}  // namespace

std::string Timestamp::rfc3339() const {
  Civil c = civil();
  std::string zone;
  if (offsetSeconds == 0) {
    zone = "Z";
  } else {
    int off = std::abs(offsetSeconds) / 60;
    // The sign comes from the offset itself, as std::abs has removed it from `off`: -1800 gives
    // "-00:30".
    zone = fmt::format("{}{:02d}:{:02d}", offsetSeconds < 0 ? '-' : '+', off / 60, off % 60);
  }
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}{}", c.year, c.month, c.day, c.hour, c.minute,
                     c.second, fraction(nanos), zone);
}

std::string Timestamp::text() const {
  Civil c = civil();
  int off = std::abs(offsetSeconds) / 60;
  std::string zone = fmt::format("{}{:02d}{:02d}", offsetSeconds < 0 ? '-' : '+', off / 60, off % 60);
  // A fixed offset without a zone name is named by the offset itself.
  std::string name = offsetSeconds == 0 ? " UTC" : " " + zone;
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}{} {}{}", c.year, c.month, c.day, c.hour, c.minute,
                     c.second, fraction(nanos), zone, name);
}

}  // namespace qv
