/*
 * Checks calendar conversion by round trip, formatting against fixed strings, and the current time
 * against the C library clock.
 */
#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qv {
namespace {

TEST(Timestamp, CivilRoundTripAcrossEpochAndLeapDays) {
  struct Case { int64_t y; unsigned m, d; };
  // 1969-12-31 lies at day -1 and year 1 far below that, so negative day numbers are covered along
  // with a leap day.
  for (Case c : {Case{1970, 1, 1}, Case{2000, 2, 29}, Case{1969, 12, 31}, Case{2024, 3, 5}, Case{1, 1, 1}}) {
    int64_t y;
    unsigned m, d;
    civilFromDays(daysFromCivil(c.y, c.m, c.d), y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
}

TEST(Timestamp, FormatsInItsOwnZone) {
  // 2024-03-05T14:07:09Z
  Timestamp utc = Timestamp::fromUnix(1709647629);
  EXPECT_EQ(utc.rfc3339(), "2024-03-05T14:07:09Z");
  EXPECT_EQ(utc.text(), "2024-03-05 14:07:09 +0000 UTC");
  // The offset moves the displayed time, not the instant: 14:07:09 plus 8 hours is 22:07:09, and
  // 500000000 ns prints as .5 without trailing zeros.
  Timestamp east = Timestamp::fromUnix(1709647629, 500000000, 8 * 3600);
  EXPECT_EQ(east.rfc3339(), "2024-03-05T22:07:09.5+08:00");
  EXPECT_EQ(east.text(), "2024-03-05 22:07:09.5 +0800 +0800");
  // The offset is -19800 seconds, so midnight at the epoch shows as 18:30 on the day before.
  Timestamp west = Timestamp::fromUnix(0, 0, -(5 * 3600 + 30 * 60));
  EXPECT_EQ(west.rfc3339(), "1969-12-31T18:30:00-05:30");
}

TEST(Timestamp, NowIsTheWallClockInUtc) {
  // Reading the clock on both sides gives bounds that hold even if a second ticks over during the
  // call.
  const std::time_t before = std::time(nullptr);
  const Timestamp now = Timestamp::now();
  const std::time_t after = std::time(nullptr);
  EXPECT_FALSE(now.isZero);
  EXPECT_EQ(now.offsetSeconds, 0);
  EXPECT_GE(now.unixSeconds, before);
  EXPECT_LE(now.unixSeconds, after);
  EXPECT_GE(now.nanos, 0);
  EXPECT_LT(now.nanos, 1'000'000'000);
}

}  // namespace
}  // namespace qv
