/*
 * Checks how times arriving as text or JSON are read into FlexibleTime, compared, and written
 * back, and how the layout functions parseTime and formatTime underneath behave. Most tests go
 * from text through parse or fromJson to a value, then look at it through its JSON form, its
 * fraction and its offset. The zero time stands for "no time" and is written as JSON null, so
 * several tests pin which inputs lead to it. The last test compares two ways through the layout
 * code with each other, then pins one result to a fixed text.
 */
#include "api/records/flexible_time.h"

#include <gtest/gtest.h>

#include "core/time_layout.h"

namespace qv::api {
namespace {

// A failed parse is recorded but does not end the test, because the fatal ASSERT macros cannot be
// used in a function that returns a value. The caller then goes on with a zero time, so its own
// checks usually fail as well.
FlexibleTime mustParse(std::string_view text) {
  Result<FlexibleTime> r = FlexibleTime::parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message());
  return r.ok() ? *r : FlexibleTime();
}

TEST(FlexibleTime, ReadsEveryLayout) {
  struct Case {
    const char* in;
    const char* written;  // RFC 3339 at whole seconds
    // The JSON text stops at whole seconds, so the fraction has to be checked on its own: ".5"
    // gives 500000000.
    int32_t nanos;
    int32_t offset;
  };
  // A value without a zone is read as UTC, and a date without a clock time is midnight. An offset
  // of +00:00 is written back as Z. West of UTC the whole offset is negative, minutes included:
  // -05:30 is -(18000 + 1800) = -19800 seconds.
  const Case cases[] = {
      {"2024-03-05T14:07:09Z", "2024-03-05T14:07:09Z", 0, 0},
      {"2024-03-05T22:07:09+08:00", "2024-03-05T22:07:09+08:00", 0, 8 * 3600},
      {"2024-03-05T08:37:09-05:30", "2024-03-05T08:37:09-05:30", 0, -(5 * 3600 + 1800)},
      {"2024-03-05T14:07:09+00:00", "2024-03-05T14:07:09Z", 0, 0},
      {"2024-03-05T22:07:09.123456+08:00", "2024-03-05T22:07:09+08:00", 123456000, 8 * 3600},
      {"2024-03-05T14:07:09.5Z", "2024-03-05T14:07:09Z", 500000000, 0},
      {"2024-03-05T14:07:09.123456789123Z", "2024-03-05T14:07:09Z", 123456789, 0},  // digits past nine dropped
      {"2024-03-05T14:07:09", "2024-03-05T14:07:09Z", 0, 0},
      {"2024-03-05T14:07:09.25", "2024-03-05T14:07:09Z", 250000000, 0},
      {"2024-03-05 14:07:09", "2024-03-05T14:07:09Z", 0, 0},
      {"2024-03-05  14:07:09", "2024-03-05T14:07:09Z", 0, 0},  // a run of blanks
      {"2024-03-05", "2024-03-05T00:00:00Z", 0, 0},
      {"2024-02-29", "2024-02-29T00:00:00Z", 0, 0},
      {"2000-02-29T23:59:59Z", "2000-02-29T23:59:59Z", 0, 0},
      {"2024-03-05T9:07:09Z", "2024-03-05T09:07:09Z", 0, 0},  // one-digit hour
  };
  for (const Case& c : cases) {
    FlexibleTime t = mustParse(c.in);
    EXPECT_FALSE(t.isZero()) << c.in;
    EXPECT_EQ(t.toJson(), Json(c.written)) << c.in;
    EXPECT_EQ(t.nanos(), c.nanos) << c.in;
    EXPECT_EQ(t.offsetSeconds(), c.offset) << c.in;
  }
  // The offset is kept, the instant is the same.
  EXPECT_TRUE(mustParse("2024-03-05T22:07:09+08:00").equal(mustParse("2024-03-05T14:07:09Z")));
  // Midnight UTC: 14:07:09 on the same day is 50829 seconds later, at 1709647629.
  EXPECT_EQ(mustParse("2024-03-05").unixSeconds(), 1709596800);
}

TEST(FlexibleTime, RejectsWhatNoLayoutReads) {
  // Fields are held to their ranges instead of rolling over into the next unit, so hour 24 and
  // second 60 are refused. Month and day need two digits, although an hour may have one.
  const char* bad[] = {
      "1700000000",                 // a count of seconds
      "2023-02-29",                 // not a leap year
      "2024-04-31",
      "2024-13-01",
      "2024-00-10",
      "2024-03-05T24:00:00Z",
      "2024-03-05T14:60:00Z",
      "2024-03-05T14:07:60Z",
      "2024-03-05T14:07",
      "2024-03-05T14:07:09+0800",   // offset without colon
      "2024-03-05T14:07:09+25:00",
      "2024-03-05T14:07:09Zjunk",
      "2024-03-05T14:07:09.Z",
      "24-03-05",
      "2024-3-05",
      " 2024-03-05",
      "yesterday",
  };
  for (const char* in : bad) {
    Result<FlexibleTime> r = FlexibleTime::parse(in);
    ASSERT_FALSE(r.ok()) << in;
    const std::string msg = r.error().message();
    // The input is quoted twice, by the outer message and again by the cause nested in it. What
    // follows depends on the layout that failed, so only the prefix is compared.
    EXPECT_TRUE(msg.starts_with(std::string("failed to parse time \"") + in + "\": parsing time \"" + in + "\"")) << msg;
  }
}

TEST(FlexibleTime, ErrorNamesWhereReadingStopped) {
  // The date and the "T" are consumed before reading stops, so the message shows the unread rest
  // "noon" and the layout element it was held against, the hour "15".
  Result<FlexibleTime> r = FlexibleTime::parse("2024-03-05Tnoon");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "failed to parse time \"2024-03-05Tnoon\": parsing time \"2024-03-05Tnoon\" as "
            "\"2006-01-02T15:04:05.999999999Z\": cannot parse \"noon\" as \"15\"");
  // The cause is the failure of the last layout tried, even where an earlier one got further.
  r = FlexibleTime::parse("2023-02-29");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "failed to parse time \"2023-02-29\": parsing time \"2023-02-29\" as "
            "\"2006-01-02T15:04:05.999999999Z\": cannot parse \"\" as \"T\"");
  // This value has the full shape of the last layout, so the failure is the calendar check and the
  // message has no "as" part. The date alone, above, ran out of text at the "T" before its day was
  // judged.
  r = FlexibleTime::parse("2023-02-29T10:00:00Z");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "failed to parse time \"2023-02-29T10:00:00Z\": parsing time \"2023-02-29T10:00:00Z\": day out of range");
}

// The four inputs are null, an empty string, a string holding two quote characters and a string
// holding just one. Each ends as the zero time without an error, and goes back out as null.
TEST(FlexibleTime, JsonNullEmptyAndQuotesAreZero) {
  for (const char* in : {"null", "\"\"", "\"\\\"\\\"\"", "\"\\\"\""}) {
    Result<FlexibleTime> r = FlexibleTime::fromJson(Json::parse(in));
    ASSERT_TRUE(r.ok()) << in;
    EXPECT_TRUE(r->isZero()) << in;
    EXPECT_TRUE(r->toJson().is_null()) << in;
  }
  // Quotes around a real time are dropped too.
  Result<FlexibleTime> quoted = FlexibleTime::fromJson(Json("\"2024-03-05\""));
  // The JSON string itself contains the quote characters here; they are not just its delimiters.
  ASSERT_TRUE(quoted.ok());
  EXPECT_EQ(quoted->toJson(), Json("2024-03-05T00:00:00Z"));
}

// A number is not taken as a count of seconds. It goes through the same text parser, so the error
// can quote its digits.
TEST(FlexibleTime, JsonNumberFailsWithItsDigits) {
  Result<FlexibleTime> r = FlexibleTime::fromJson(Json::parse("1700000000"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message().starts_with("failed to parse time \"1700000000\": ")) << r.error().message();
  EXPECT_FALSE(FlexibleTime::fromJson(Json::parse("true")).ok());
  EXPECT_FALSE(FlexibleTime::fromJson(Json::parse("{}")).ok());
}

TEST(FlexibleTime, ZeroTimeAndZeroInstant) {
  FlexibleTime zero;
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(zero.string(), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(zero.civil().year, 1);
  // The zero instant read from the wire, in any zone, is the zero time.
  EXPECT_TRUE(mustParse("0001-01-01T00:00:00Z").isZero());
  // 08:00 at +08:00 is 00:00 UTC, the zero instant. The offset does not count for isZero, so this
  // value is written as null too.
  EXPECT_TRUE(mustParse("0001-01-01T08:00:00+08:00").isZero());
  EXPECT_TRUE(mustParse("0001-01-01T08:00:00+08:00").toJson().is_null());
  EXPECT_FALSE(mustParse("0001-01-01T00:00:01Z").isZero());
  // A default Timestamp is "no time" as well.
  EXPECT_TRUE(FlexibleTime(Timestamp{}).isZero());
}

TEST(FlexibleTime, TextFormAndLayouts) {
  FlexibleTime east = mustParse("2024-03-05T22:07:09.5+08:00");
  // Without a zone name the offset is written in its place, hence "+0800" twice. Offset zero gets
  // the name UTC.
  EXPECT_EQ(east.string(), "2024-03-05 22:07:09.5 +0800 +0800");
  EXPECT_EQ(mustParse("2024-03-05T14:07:09Z").string(), "2024-03-05 14:07:09 +0000 UTC");

  struct Case {
    const char* layout;
    const char* want;
  };
  // Zeros in a fraction keep a fixed width, while nines drop trailing zeros. "__2" and "002" give
  // the day of the year: 31 + 29 + 5 = 65. In "_2006" the year wins over "_2", so the underscore
  // stays as plain text.
  const Case cases[] = {
      {"2006-01-02 15:04", "2024-03-05 22:07"},
      {"Mon Jan _2 15:04:05 2006", "Tue Mar  5 22:07:09 2024"},
      {"Monday, 02-Jan-06 03:04:05 PM MST", "Tuesday, 05-Mar-24 10:07:09 PM +0800"},
      {"January 2, 2006 3:04pm", "March 5, 2024 10:07pm"},
      {"15:04:05.000", "22:07:09.500"},
      {"15:04:05.999", "22:07:09.5"},
      {"15:04:05,000000", "22:07:09,500000"},
      {"Z07:00 -0700 -07 Z070000 -07:00:00", "+08:00 +0800 +08 +080000 +08:00:00"},
      {"__2 002 1/2", " 65 065 3/5"},
      {"_2006", "_2024"},
      {"15:04:05.9990", "22:07:09.9990"},  // not a fraction: a digit follows the run
  };
  for (const Case& c : cases) EXPECT_EQ(east.format(c.layout), c.want) << c.layout;

  FlexibleTime utc = mustParse("2024-01-07T09:04:00Z");
  // At offset zero "Z07:00" shrinks to Z but "-07:00" still writes digits. With no fraction,
  // ".999" writes nothing, not even the dot.
  EXPECT_EQ(utc.format("Z07:00|-07:00|.999|Mon|03 PM"), "Z|+00:00||Sun|09 AM");
}

TEST(FlexibleTime, OrderAndDifference) {
  FlexibleTime a = mustParse("2024-03-05T22:07:09+08:00");
  FlexibleTime b = mustParse("2024-03-05T14:07:09Z");
  FlexibleTime later = mustParse("2024-03-05T14:07:10.25Z");
  EXPECT_TRUE(a.equal(b));
  // equal compares instants only, while == also tells the offsets apart.
  EXPECT_FALSE(a == b);  // different zones
  EXPECT_TRUE(b.before(later));
  EXPECT_TRUE(later.after(a));
  EXPECT_EQ(later.sub(b).count(), 1'250'000'000);
  EXPECT_EQ(b.sub(later).count(), -1'250'000'000);
  // Nine thousand years do not fit in nanoseconds: held at the limit.
  EXPECT_EQ(mustParse("9999-01-01").sub(FlexibleTime()), std::chrono::nanoseconds::max());
  EXPECT_EQ(FlexibleTime().sub(mustParse("9999-01-01")), std::chrono::nanoseconds::min());
}

TEST(TimeLayout, ParseWithOtherLayouts) {
  Result<Timestamp> t = parseTime("02/01/2006 15:04 -0700", "05/03/2024 22:07 +0800");
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(t->rfc3339(), "2024-03-05T22:07:00+08:00");
  // Month names can be written but not read; the error says so instead of reporting a mismatch in
  // the value.
  Result<Timestamp> named = parseTime("Jan 2 2006", "Mar 5 2024");
  ASSERT_FALSE(named.ok());
  EXPECT_NE(named.error().message().find("cannot be read"), std::string::npos);
}

// RFC 3339 is read and written without walking the layout; a trailing blank
// in the layout and the value takes the general path, which must agree.
TEST(TimeLayout, Rfc3339AgreesWithTheGeneralPath) {
  const std::string general = std::string(kLayoutRfc3339) + " ";
  const char* values[] = {
      "2026-12-15T04:15:18Z", "2024-03-05T22:07:09+08:00", "1969-12-31T23:59:59-09:30", "2024-02-29T00:00:00Z",
      "2023-02-29T00:00:00Z", "0000-01-01T00:00:00Z",      "9999-12-31T23:59:59+24:00", "2024-01-01T24:00:00Z",
      "2024-13-01T00:00:00Z", "2024-01-01T00:60:00Z",      "2024-01-01T00:00:60Z",      "2024-01-01T00:00:00+25:00",
      "2024-01-01T00:00:00+01:61", "2024-01-01T00:00:00+01:60", "2024-01-01T00:00:00.5Z", "2024-01-01T0:00:00Z",
      "2024-01-01t00:00:00Z",  "2024-01-01T00:00:00z",      "2024-01-01T00:00:00+0100",  "+024-01-01T00:00:00Z",
  };
  std::vector<Timestamp> read;
  for (const char* v : values) {
    SCOPED_TRACE(v);
    Result<Timestamp> fast = parseTime(kLayoutRfc3339, v);
    Result<Timestamp> slow = parseTime(general, std::string(v) + " ");
    // Both ways must accept or refuse the same values; refused ones have no result to compare.
    ASSERT_EQ(fast.ok(), slow.ok());
    if (!fast.ok()) continue;
    EXPECT_TRUE(*fast == *slow);
    read.push_back(*fast);
  }
  // If both ways refused nearly everything, the loop would still pass. The minimum count rules
  // that out.
  EXPECT_GE(read.size(), 9u);
  // The offsets include 5430 seconds, which is 1:30:30 and no whole number of minutes, and 360000,
  // which is 100 hours and needs a third hour digit. The instants include neighbours one second
  // apart, 253402300799 and 253402300800, on either side of the end of year 9999.
  for (int32_t offset : {0, 3600, -34200, 5430, -359999, 360000})
    for (int64_t unix : {int64_t(0), int64_t(1709647629), int64_t(-62135596800), int64_t(253402300799),
                         int64_t(253402300800), int64_t(-62167219201)})
      read.push_back(Timestamp::fromUnix(unix, 0, offset));
  for (const Timestamp& t : read) {
    SCOPED_TRACE(t.text());
    std::string slow = formatTime(t, general);
    // Drops the blank that the longer layout added to the output.
    slow.pop_back();
    EXPECT_EQ(formatTime(t, kLayoutRfc3339), slow);
  }
  // Agreement alone would also hold if both ways were wrong alike, so one result is compared with
  // a fixed text.
  EXPECT_EQ(formatTime(Timestamp::fromUnix(1709647629, 0, 28800), kLayoutRfc3339), "2024-03-05T22:07:09+08:00");
}

}  // namespace
}  // namespace qv::api
