/*
 * Checks how format names are parsed and how timestamps become text. The parsers are tested
 * through their result or error message, the formatters through exact strings. The relative forms
 * get a fixed "now", so the edges between units can be hit to the nanosecond; one last test leaves
 * it out and uses the real clock. relativeTime, formatTime and formatFlexibleTime are run on the
 * same ages and have to agree.
 */
#include "output/time_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/format.h"

namespace qv::output {
namespace {

// Surrounding white space is ignored and blank input selects the default, but case matters, so
// "TABLE" is refused. The message quotes the argument as given, spaces included.
TEST(ParseFormat, AcceptsKnownNamesAndQuotesTheRejectedArgument) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c : std::vector<Case>{{" table ", "table"}, {"json", "json"}, {"simple", "simple"},
                                         {"", "simple"}, {" \t", "simple"},
                                         {"TABLE", R"(ERR invalid format "TABLE": expected json, simple, or table)"},
                                         {" tab ", R"(ERR invalid format " tab ": expected json, simple, or table)"}}) {
    auto r = parseFormat(c.in);
    // Success and failure are folded into one string, so a row that should fail but parses shows
    // up as a plain mismatch.
    EXPECT_EQ(r.ok() ? *r : "ERR " + r.error().message(), c.want) << c.in;
  }
  for (const Case& c :
       std::vector<Case>{{"", "absolute"}, {" relative\n", "relative"}, {"absolute", "absolute"},
                         {"Relative", R"(ERR invalid time format "Relative": expected absolute or relative)"},
                         {" x ", R"(ERR invalid time format " x ": expected absolute or relative)"}}) {
    auto r = parseTimeFormat(c.in);
    EXPECT_EQ(r.ok() ? *r : "ERR " + r.error().message(), c.want) << c.in;
  }
}

// Unlike parseTimeFormat, this variant quotes the trimmed, lower-case value: " X " is reported as
// "x".
TEST(ParseTimeFormat, IgnoringCaseFoldsAndQuotesTheFoldedValue) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c :
       std::vector<Case>{{"", "absolute"}, {" \t", "absolute"}, {" Relative\n", "relative"}, {"ABSOLUTE", "absolute"},
                         {" X ", R"(ERR invalid time format "x": expected absolute or relative)"},
                         {"Relatif", R"(ERR invalid time format "relatif": expected absolute or relative)"}}) {
    auto r = parseTimeFormatIgnoringCase(c.in);
    EXPECT_EQ(r.ok() ? *r : "ERR " + r.error().message(), c.want) << c.in;
  }
}

TEST(FormatTime, AbsoluteKeepsTheZoneItWasSentIn) {
  // 2024-03-05T22:07:09+08:00, i.e. 14:07:09 UTC.
  const Timestamp t = Timestamp::fromUnix(1709647629, 500'000'000, 8 * 3600);
  // Seconds and the half-second fraction are cut off, not rounded.
  EXPECT_EQ(output::formatTime(t, "absolute"), "2024-03-05 22:07");
  EXPECT_EQ(output::formatTime(Timestamp::fromUnix(1709647629), "absolute"), "2024-03-05 14:07");
  // An empty format name acts like "absolute". 14:07 UTC at five hours behind reads 09:07.
  EXPECT_EQ(output::formatTime(Timestamp::fromUnix(1709647629, 0, -5 * 3600), ""), "2024-03-05 09:07");
  // Year 999, padded to four digits.
  EXPECT_EQ(output::formatTime(Timestamp::fromUnix(-30641760000), "absolute"), "0999-01-01 00:00");
  // A time that was never set gives "unknown" in each format, not a date or an age.
  for (const char* tf : {"absolute", "relative", ""}) {
    EXPECT_EQ(output::formatTime(Timestamp{}, tf), "unknown") << tf;
    EXPECT_EQ(formatFlexibleTime(api::FlexibleTime(), tf), "unknown") << tf;
  }
}

TEST(FormatTime, RelativeLadderBoundaries) {
  // The quarter-second fraction makes ages with nanoseconds cross a second boundary, which whole
  // seconds would not test.
  const Timestamp now = Timestamp::fromUnix(1'700'000'000, 250'000'000);
  constexpr int64_t kMin = 60, kHour = 3600, kDay = 86400;
  struct Case {
    int64_t ageSeconds;  // negative: in the future
    int32_t extraNanos;  // added to the age
    std::string want;
  };
  // Units are cut down, never rounded up: one second short of an hour is still 59 minutes. A month
  // counts as 30 days and a year as 365, so 364 days are 12 months. Future times read the same as
  // past ones.
  const std::vector<Case> cases = {
      {0, 0, "just now"},
      {59, 999'999'999, "just now"},
      {60, 0, "1 minute ago"},
      {-60, 0, "1 minute ago"},  // a minute in the future
      {-59, -999'999'999, "just now"},
      {2 * kMin, 0, "2 minutes ago"},
      {kHour - 1, 0, "59 minutes ago"},
      {kHour, 0, "1 hour ago"},
      {kDay - 1, 0, "23 hours ago"},
      {kDay, 0, "1 day ago"},
      {7 * kDay - 1, 0, "6 days ago"},
      {7 * kDay, 0, "1 week ago"},
      {14 * kDay, 0, "2 weeks ago"},
      {30 * kDay - 1, 0, "4 weeks ago"},
      {30 * kDay, 0, "1 month ago"},
      {-30 * kDay, 0, "1 month ago"},
      {60 * kDay, 0, "2 months ago"},
      {364 * kDay, 0, "12 months ago"},
      {365 * kDay - 1, 0, "12 months ago"},
      {365 * kDay, 0, "1 year ago"},
      {3 * 365 * kDay, 0, "3 years ago"},
  };
  for (const Case& c : cases) {
    // t = now - age, built in nanoseconds so the fraction borrows correctly.
    int64_t ns = (now.unixSeconds * 1'000'000'000 + now.nanos) - (c.ageSeconds * 1'000'000'000 + c.extraNanos);
    int64_t secs = ns / 1'000'000'000;
    auto frac = static_cast<int32_t>(ns % 1'000'000'000);
    // Division in C++ rounds toward zero, so a time before 1970 leaves a negative remainder. For
    // -1 ns, secs 0 and frac -1 become -1 and 999,999,999.
    if (frac < 0) {
      --secs;
      frac += 1'000'000'000;
    }
    // The one-hour offset must not influence the age.
    const Timestamp t = Timestamp::fromUnix(secs, frac, 3600);
    EXPECT_EQ(relativeTime(t, now), c.want) << c.ageSeconds << "s " << c.extraNanos << "ns";
    EXPECT_EQ(output::formatTime(t, "relative", now), c.want);
    EXPECT_EQ(formatFlexibleTime(api::FlexibleTime(t), "relative", now), c.want);
  }
}

TEST(FormatTime, RelativeAheadNamesTheFutureAndHoldsAtTheNanosecondRange) {
  const Timestamp now = Timestamp::fromUnix(1'700'000'000);
  struct Case {
    int64_t ageSeconds;  // negative: in the future
    std::string past, ahead;
  };
  // relativeTimeAhead tells future from past, while relativeTime ignores the sign. In the last row
  // 10,220,000,000 seconds divided by 365 days gives 324 years; a signed 64-bit nanosecond count
  // ends at about 9,223,372,036 seconds, which gives 292.
  const std::vector<Case> cases = {
      {0, "just now", "just now"},
      {-59, "just now", "in less than a minute"},
      {-60, "1 minute ago", "in 1 minute"},
      {-3 * 3600, "3 hours ago", "in 3 hours"},
      {3 * 3600, "3 hours ago", "3 hours ago"},
      // Year 1700: beyond what a nanosecond count holds, so the ahead form stops at 292 years.
      {1'700'000'000 + 8'520'000'000, "324 years ago", "292 years ago"},
  };
  for (const Case& c : cases) {
    const Timestamp t = Timestamp::fromUnix(now.unixSeconds - c.ageSeconds);
    EXPECT_EQ(relativeTime(t, now), c.past) << c.ageSeconds;
    EXPECT_EQ(relativeTimeAhead(api::FlexibleTime(t), api::FlexibleTime(now)), c.ahead) << c.ageSeconds;
  }
}

TEST(FormatTime, RelativeAgainstTheRealClock) {
  // Read before formatTime takes its own reading, so the age can only grow slightly; it stays at
  // three unless a whole further hour or day passes in between.
  const Timestamp now = Timestamp::now();
  EXPECT_EQ(output::formatTime(Timestamp::fromUnix(now.unixSeconds - 3 * 3600), "relative"), "3 hours ago");
  EXPECT_EQ(output::formatTime(Timestamp::fromUnix(now.unixSeconds - 3 * 86400), "relative"), "3 days ago");
}

}  // namespace
}  // namespace qv::output
