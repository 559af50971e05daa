/*
 * Checks how durations are written as short text, how QV_TIMEOUT is read with a fallback, and when
 * the debug switches count as on. The environment tests set variables through testkit::ScopedEnv,
 * then call the function, so each call has to see the current value.
 */
#include "api/duration.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace qv::api {
namespace {

using namespace std::chrono;

TEST(FormatDuration, UsesShortUnits) {
  const std::pair<Duration, const char*> cases[] = {
      {seconds(1), "1s"},           {seconds(30), "30s"},        {milliseconds(1500), "1.5s"},
      {milliseconds(500), "500ms"}, {seconds(60), "1m0s"},       {seconds(90), "1m30s"},
      {hours(2), "2h0m0s"},         {Duration(0), "0s"},         {nanoseconds(1500), "1.5\xC2\xB5s"},
      {nanoseconds(42), "42ns"},    {-seconds(3), "-3s"},        {nanoseconds(2250000001), "2.250000001s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(formatDuration(d), text);
}

TEST(ParseTimeoutFromEnv, AcceptsDurationsOrWholeSeconds) {
  // Seven seconds is the fallback and no accepted entry equals it, so the result shows which path
  // was taken. Zero, negative, overflowing and unitless fractional values all fall back.
  const std::pair<const char*, Duration> cases[] = {
      {"45s", seconds(45)}, {"45", seconds(45)},   {"0.5m", seconds(30)},   {"1m30s", seconds(90)},
      {"90", seconds(90)},  {"500ms", milliseconds(500)}, {"2h", hours(2)},
      {"0", seconds(7)},    {"-5", seconds(7)},    {"abc", seconds(7)},     {"-1s", seconds(7)},
      {"", seconds(7)},     {"1.5", seconds(7)},   {"10x", seconds(7)},     {"99999999999999999999", seconds(7)},
  };
  for (const auto& [value, want] : cases) {
    testkit::ScopedEnv env("QV_TIMEOUT", value);
    EXPECT_EQ(parseTimeoutFromEnvWithDefault(seconds(7)), want) << "QV_TIMEOUT=" << value;
  }
  testkit::ScopedEnv unset("QV_TIMEOUT", nullptr);
  EXPECT_EQ(parseTimeoutFromEnvWithDefault(seconds(600)), seconds(600));
}

TEST(IsDebugEnabled, AnyNonEmptyValueCounts) {
  testkit::ScopedEnv env;
  env.set("QV_DEBUG", nullptr);
  env.set("QV_API_DEBUG", nullptr);
  EXPECT_FALSE(isDebugEnabled());
  env.set("QV_DEBUG", "");
  EXPECT_FALSE(isDebugEnabled());
  // Only emptiness matters: "0" and "false" still switch debugging on, and either variable is
  // enough.
  env.set("QV_DEBUG", "0");
  EXPECT_TRUE(isDebugEnabled());
  env.set("QV_DEBUG", nullptr);
  env.set("QV_API_DEBUG", "false");
  EXPECT_TRUE(isDebugEnabled());
}

}  // namespace
}  // namespace qv::api
