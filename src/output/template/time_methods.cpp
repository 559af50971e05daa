/*
 * Resolves a method name through a fixed table and computes the result from the time's seconds,
 * nanoseconds and offset. Callers ask timeMethodArity first and check the argument count, because
 * callTimeMethod reads args[0] for Format unchecked. A zero time is carried as a flag in Value, so
 * it is turned into a real instant before any calendar work and back into the flag when a method
 * returns a time.
 */
#include "output/template/time_methods.h"

#include <fmt/format.h>

#include <array>
#include <ctime>

#include "core/time_layout.h"
#include "core/timestamp.h"

namespace qv::tmpl {
namespace {

// Seconds from the Unix epoch to 0001-01-01T00:00:00Z, the zero time.
constexpr int64_t kZeroUnix = -62135596800;

// A new method needs an enumerator here, a row in kMethods and a case in callTimeMethod.
enum class Method { Format, Year, Month, Day, Hour, Minute, Second, Nanosecond, Unix, UTC, Local, IsZero,
                    Weekday, YearDay, String };

struct MethodInfo {
  std::string_view name;
  Method method;
  size_t arity;
};

// The array size must equal the number of rows: a spare element would have an empty name and match
// a lookup of "".
constexpr std::array<MethodInfo, 15> kMethods = {{
    {"Format", Method::Format, 1}, {"Year", Method::Year, 0},       {"Month", Method::Month, 0},
    {"Day", Method::Day, 0},       {"Hour", Method::Hour, 0},       {"Minute", Method::Minute, 0},
    {"Second", Method::Second, 0}, {"Nanosecond", Method::Nanosecond, 0}, {"Unix", Method::Unix, 0},
    {"UTC", Method::UTC, 0},       {"Local", Method::Local, 0},     {"IsZero", Method::IsZero, 0},
    {"Weekday", Method::Weekday, 0}, {"YearDay", Method::YearDay, 0}, {"String", Method::String, 0},
}};

const MethodInfo* findMethod(std::string_view name) {
  for (const auto& m : kMethods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// The zero time is a real instant for the methods: year 1, January 1, UTC.
Timestamp instant(const Value& v) {
  Timestamp t = v.asTime();
  return t.isZero ? Timestamp::fromUnix(kZeroUnix) : t;
}

// The offset is ignored, so the same instant counts as zero in any time zone.
bool isZeroInstant(const Timestamp& t) { return t.unixSeconds == kZeroUnix && t.nanos == 0; }

// Restores the flag that instant() removed, so toJson still writes null after UTC or Local.
Value timeValue(const Timestamp& t) { return isZeroInstant(t) ? Value(Timestamp{}) : Value(t); }

// Days since 1970-01-01 on the time's own clock, rounded down. For local = -1 the result is -((1 +
// 86399) / 86400) = -1, the last day of 1969; plain division would give 0.
int64_t localDays(const Timestamp& t) {
  int64_t local = t.unixSeconds + t.offsetSeconds;
  return local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
}

// The offset in force at that very instant, so summer time is respected. A time the C library
// cannot convert falls back to UTC.
int32_t localOffset(int64_t unixSeconds) {
  auto when = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (localtime_r(&when, &tm) == nullptr) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

}  // namespace

std::string monthName(int64_t m) {
  static constexpr std::array<const char*, 12> kNames = {"January", "February", "March",     "April",
                                                         "May",     "June",     "July",      "August",
                                                         "September", "October", "November", "December"};
  if (m >= 1 && m <= 12) return kNames[static_cast<size_t>(m - 1)];
  return fmt::format("%!Month({})", m);
}

std::string weekdayName(int64_t d) {
  static constexpr std::array<const char*, 7> kNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                        "Thursday", "Friday", "Saturday"};
  if (d >= 0 && d <= 6) return kNames[static_cast<size_t>(d)];
  return fmt::format("%!Weekday({})", d);
}

// Test the optional, not the number: Year exists and yields 0.
std::optional<size_t> timeMethodArity(std::string_view name) {
  const MethodInfo* m = findMethod(name);
  if (!m) return std::nullopt;
  return m->arity;
}

Result<Value> callTimeMethod(const Value& v, std::string_view name, std::span<const Value> args) {
  const MethodInfo* m = findMethod(name);
  if (!m) return Error::make(fmt::format("no method {} on time", name));
  const Timestamp t = instant(v);
  const Timestamp::Civil c = t.civil();
  switch (m->method) {
    case Method::Format:
      if (args[0].kind() != Value::Kind::String) {
        return Error::make(fmt::format("wrong type for value; expected string; got {}", args[0].typeName()));
      }
      return Value(formatTime(t, args[0].asString()));
    case Method::Year: return Value(c.year);
    case Method::Month: return Value::month(c.month);
    case Method::Day: return Value(c.day);
    case Method::Hour: return Value(c.hour);
    case Method::Minute: return Value(c.minute);
    case Method::Second: return Value(c.second);
    case Method::Nanosecond: return Value(t.nanos);
    case Method::Unix: return Value(t.unixSeconds);
    case Method::UTC: return timeValue(Timestamp::fromUnix(t.unixSeconds, t.nanos, 0));
    case Method::Local: return timeValue(Timestamp::fromUnix(t.unixSeconds, t.nanos, localOffset(t.unixSeconds)));
    case Method::IsZero: return Value(isZeroInstant(t));
    case Method::Weekday: {
      // 1970-01-01 was a Thursday.
      int64_t d = (localDays(t) + 4) % 7;
      // In C++ the remainder keeps the sign: day -5 gives (-5 + 4) % 7 = -1, which becomes 6,
      // Saturday.
      return Value::weekday(static_cast<int>(d < 0 ? d + 7 : d));
    }
    case Method::YearDay:
      // Counted from 1: for 1970-02-01 this is 31 - 0 + 1 = 32.
      return Value(localDays(t) - daysFromCivil(c.year, 1, 1) + 1);
    case Method::String: return Value(formatTime(t, kLayoutText));
  }
  return Error::make("unknown time method");
}

}  // namespace qv::tmpl
