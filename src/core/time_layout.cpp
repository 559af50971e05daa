/*
 * Formats and parses timestamps by a layout, a sample text in which pieces such as "2006", "Jan"
 * or "-07:00" stand for fields and the rest is literal. nextChunk cuts the next field and the
 * literal before it off the layout, and formatTime and parseTime both loop over it until no field
 * is left. Each first tries a fixed-position path for RFC 3339 and falls back on the loop when
 * that path declines. The parser collects what it reads in TimeFields and builds the timestamp
 * only at the end, since a day can be judged only once month and year are known.
 */
#include "core/time_layout.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "core/quote.h"

namespace qv {
namespace {

// The fields a layout can name. The Iso zone forms write "Z" for a zero offset where the Num forms
// write digits. formatTime handles them all; readElement knows a subset, without month and weekday
// names, two-digit years or the 12-hour clock.
enum class Elem {
  None,
  LongMonth, Month, NumMonth, ZeroMonth,
  LongWeekDay, WeekDay,
  Day, UnderDay, ZeroDay, UnderYearDay, ZeroYearDay,
  Hour, Hour12, ZeroHour12,
  Minute, ZeroMinute,
  Second, ZeroSecond,
  LongYear, Year,
  PM, Pm,
  ZoneName,
  IsoTz, IsoSecondsTz, IsoShortTz, IsoColonTz, IsoColonSecondsTz,
  NumTz, NumSecondsTz, NumShortTz, NumColonTz, NumColonSecondsTz,
  FracFixed, FracTrimmed,
};

// One step through a layout. The views point into the layout text, which has to stay alive while
// the chunk is used.
struct Chunk {
  std::string_view prefix;  // literal text before the element
  Elem elem = Elem::None;
  std::string_view token;   // the element as written in the layout
  // What follows the element, to be passed to the next nextChunk call.
  std::string_view rest;
  // At most 9, even when the token holds a longer run.
  int fracDigits = 0;
  char fracSep = '.';
};

// Answers false past the end, so callers can probe any index without checking the length first.
bool digitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// The leftmost position where an element starts wins, and all before it becomes the prefix. "02
// Jan 2006" gives ZeroDay with an empty prefix and " Jan 2006" as the rest; the next call gives
// the prefix " " and Month. Where one spelling begins another, the longer has to be tested first,
// or "January" would be read as "Jan" plus the literal "uary".
Chunk nextChunk(std::string_view l) {
  for (size_t i = 0; i < l.size(); ++i) {
    std::string_view r = l.substr(i);
    auto hit = [&](size_t len, Elem e) { return Chunk{l.substr(0, i), e, r.substr(0, len), r.substr(len)}; };
    switch (l[i]) {
      case 'J':
        if (r.starts_with("January")) return hit(7, Elem::LongMonth);
        if (r.starts_with("Jan")) return hit(3, Elem::Month);
        break;
      case 'M':
        if (r.starts_with("Monday")) return hit(6, Elem::LongWeekDay);
        if (r.starts_with("Mon")) return hit(3, Elem::WeekDay);
        if (r.starts_with("MST")) return hit(3, Elem::ZoneName);
        break;
      case '0': {
        static constexpr std::array<Elem, 6> kZeroElems = {Elem::ZeroMonth, Elem::ZeroDay, Elem::ZeroHour12,
                                                           Elem::ZeroMinute, Elem::ZeroSecond, Elem::Year};
        // The second digit picks the table entry: "01" is index 0, the month, and "06" is index 5,
        // the two-digit year.
        if (r.size() >= 2 && r[1] >= '1' && r[1] <= '6') return hit(2, kZeroElems[static_cast<size_t>(r[1] - '1')]);
        if (r.starts_with("002")) return hit(3, Elem::ZeroYearDay);
        break;
      }
      case '1':
        if (r.starts_with("15")) return hit(2, Elem::Hour);
        // Any other 1 is the month, so a layout cannot hold a literal 1; the digits 2 to 5 are
        // taken as elements in the same way.
        return hit(1, Elem::NumMonth);
      case '2':
        if (r.starts_with("2006")) return hit(4, Elem::LongYear);
        return hit(1, Elem::Day);
      case '_':
        if (r.starts_with("_2")) {
          // "_2006" is a literal underscore before the year.
          if (r.starts_with("_2006")) return Chunk{l.substr(0, i + 1), Elem::LongYear, r.substr(1, 4), r.substr(5)};
          return hit(2, Elem::UnderDay);
        }
        if (r.starts_with("__2")) return hit(3, Elem::UnderYearDay);
        break;
      case '3': return hit(1, Elem::Hour12);
      case '4': return hit(1, Elem::Minute);
      case '5': return hit(1, Elem::Second);
      case 'P':
        if (r.starts_with("PM")) return hit(2, Elem::PM);
        break;
      case 'p':
        if (r.starts_with("pm")) return hit(2, Elem::Pm);
        break;
      case '-':
        // "-0700" begins "-070000" and "-07" begins all the others, so the order of these tests
        // matters; the Z forms below follow the same order.
        if (r.starts_with("-070000")) return hit(7, Elem::NumSecondsTz);
        if (r.starts_with("-07:00:00")) return hit(9, Elem::NumColonSecondsTz);
        if (r.starts_with("-0700")) return hit(5, Elem::NumTz);
        if (r.starts_with("-07:00")) return hit(6, Elem::NumColonTz);
        if (r.starts_with("-07")) return hit(3, Elem::NumShortTz);
        break;
      case 'Z':
        if (r.starts_with("Z070000")) return hit(7, Elem::IsoSecondsTz);
        if (r.starts_with("Z07:00:00")) return hit(9, Elem::IsoColonSecondsTz);
        if (r.starts_with("Z0700")) return hit(5, Elem::IsoTz);
        if (r.starts_with("Z07:00")) return hit(6, Elem::IsoColonTz);
        if (r.starts_with("Z07")) return hit(3, Elem::IsoShortTz);
        break;
      case '.':
      case ',':
        if (r.size() >= 2 && (r[1] == '0' || r[1] == '9')) {
          size_t j = 1;
          while (j < r.size() && r[j] == r[1]) ++j;
          // Only a run of digits that ends here is a fraction ("05.000"), not "5.0001".
          if (!digitAt(r, j)) {
            Chunk c = hit(j, r[1] == '0' ? Elem::FracFixed : Elem::FracTrimmed);
            // Nanoseconds have nine digits, so a longer run asks for no more than that. For ",000"
            // j ends at 4, which gives 3 digits and a comma as separator.
            c.fracDigits = static_cast<int>(std::min<size_t>(j - 1, 9));
            c.fracSep = l[i];
            return c;
          }
        }
        break;
      default:
        break;
    }
  }
  // No element is left: the whole text is literal, which tells both loops to stop after it.
  return Chunk{l, Elem::None, {}, {}};
}

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// The sign is written apart and the parts come from the absolute value, so -12600 gives "-03:30"
// and not a sign on each part. Units that are not asked for are cut off, not rounded.
void appendZone(std::string& out, int32_t offset, bool colon, bool minutes, bool seconds) {
  int32_t abs = std::abs(offset);
  out += offset < 0 ? '-' : '+';
  out += fmt::format("{:02d}", abs / 3600);
  if (minutes) {
    if (colon) out += ':';
    out += fmt::format("{:02d}", abs / 60 % 60);
  }
  if (seconds) {
    if (colon) out += ':';
    out += fmt::format("{:02d}", abs % 60);
  }
}

// Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
bool leapYear(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// `month` has to be 1 to 12, since it indexes the table; callers check it first.
int daysIn(int month, int64_t year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && leapYear(year)) return 29;
  return kDays[static_cast<size_t>(month - 1)];
}

// Fills from the right with leading zeros: 7 in width 2 gives "07". A value too wide would lose
// its leading digits, so the caller has to check the range.
void putDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

// Returns the length written, 20 with "Z" or 25 with an offset, and adds no terminating zero.
// Fractions and the seconds of an offset are left out.
size_t formatRfc3339(const Timestamp& t, char (&buf)[kRfc3339Max]) {
  const Timestamp::Civil c = t.civil();
  const int32_t off = std::abs(t.offsetSeconds);
  // Zero means the value does not fit the fixed columns; nothing has been written yet, and
  // formatTime then goes through the layout instead.
  if (c.year < 0 || c.year > 9999 || off / 3600 > 99) return 0;
  putDigits(buf, static_cast<int>(c.year), 4);
  buf[4] = '-';
  putDigits(buf + 5, c.month, 2);
  buf[7] = '-';
  putDigits(buf + 8, c.day, 2);
  buf[10] = 'T';
  putDigits(buf + 11, c.hour, 2);
  buf[13] = ':';
  putDigits(buf + 14, c.minute, 2);
  buf[16] = ':';
  putDigits(buf + 17, c.second, 2);
  size_t len = 20;
  if (t.offsetSeconds == 0) {
    buf[19] = 'Z';
  } else {
    buf[19] = t.offsetSeconds < 0 ? '-' : '+';
    putDigits(buf + 20, off / 3600, 2);
    buf[22] = ':';
    putDigits(buf + 23, off / 60 % 60, 2);
    len = 25;
  }
  return len;
}

std::string formatTime(const Timestamp& t, std::string_view layout) {
  if (layout == kLayoutRfc3339) {
    char fast[kRfc3339Max];
    if (size_t n = formatRfc3339(t, fast)) return std::string(fast, n);
  }
  const Timestamp::Civil c = t.civil();
  const int64_t days = daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
  // The remainder of a negative day count is negative in C++, so 7 is added before the last step.
  // Day 0 gives 11 % 7 = 4, Thursday counted from Sunday as 0; day -1 gives 10 % 7 = 3, Wednesday.
  const int weekDay = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  // Counts from 1: 1 March of a leap year is 31 + 29 + 1 = 61.
  const int yearDay = static_cast<int>(days - daysFromCivil(c.year, 1, 1)) + 1;
  // Midnight and noon both show as 12; only the PM element tells them apart.
  const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  std::string out;
  while (!layout.empty()) {
    Chunk ch = nextChunk(layout);
    out.append(ch.prefix);
    // Checked after the prefix is appended, so literal text at the end of the layout is kept.
    if (ch.elem == Elem::None) break;
    layout = ch.rest;
    const int32_t off = t.offsetSeconds;
    switch (ch.elem) {
      case Elem::None: break;
      case Elem::LongMonth: out += kMonths[static_cast<size_t>(c.month - 1)]; break;
      // The English short forms are the first three letters of the full names, so one table serves
      // both.
      case Elem::Month: out.append(kMonths[static_cast<size_t>(c.month - 1)], 3); break;
      case Elem::NumMonth: out += fmt::format("{}", c.month); break;
      case Elem::ZeroMonth: out += fmt::format("{:02d}", c.month); break;
      case Elem::LongWeekDay: out += kWeekDays[static_cast<size_t>(weekDay)]; break;
      case Elem::WeekDay: out.append(kWeekDays[static_cast<size_t>(weekDay)], 3); break;
      case Elem::Day: out += fmt::format("{}", c.day); break;
      case Elem::UnderDay: out += fmt::format("{:>2}", c.day); break;
      case Elem::ZeroDay: out += fmt::format("{:02d}", c.day); break;
      case Elem::UnderYearDay: out += fmt::format("{:>3}", yearDay); break;
      case Elem::ZeroYearDay: out += fmt::format("{:03d}", yearDay); break;
      case Elem::Hour: out += fmt::format("{:02d}", c.hour); break;
      case Elem::Hour12: out += fmt::format("{}", hour12); break;
      case Elem::ZeroHour12: out += fmt::format("{:02d}", hour12); break;
      case Elem::Minute: out += fmt::format("{}", c.minute); break;
      case Elem::ZeroMinute: out += fmt::format("{:02d}", c.minute); break;
      case Elem::Second: out += fmt::format("{}", c.second); break;
      case Elem::ZeroSecond: out += fmt::format("{:02d}", c.second); break;
      case Elem::LongYear:
        // The sign is written separately because a width of 4 would count it as a digit place:
        // year -44 gives "-0044".
        if (c.year < 0) out += fmt::format("-{:04d}", -c.year);
        else out += fmt::format("{:04d}", c.year);
        break;
      // The remainder keeps the year's sign, so abs drops it: 2024 gives "24" and 1905 gives "05".
      case Elem::Year: out += fmt::format("{:02d}", std::abs(c.year % 100)); break;
      case Elem::PM: out += c.hour >= 12 ? "PM" : "AM"; break;
      case Elem::Pm: out += c.hour >= 12 ? "pm" : "am"; break;
      case Elem::ZoneName:
        // Fixed offsets carry no zone name; the offset stands in for it.
        if (off == 0) out += "UTC";
        else appendZone(out, off, false, true, false);
        break;
      case Elem::IsoTz: case Elem::IsoSecondsTz: case Elem::IsoShortTz:
      case Elem::IsoColonTz: case Elem::IsoColonSecondsTz:
        // Only the Iso forms reach this test; with any other offset they are written just like the
        // Num forms.
        if (off == 0) {
          out += 'Z';
          break;
        }
        [[fallthrough]];
      case Elem::NumTz: case Elem::NumSecondsTz: case Elem::NumShortTz:
      case Elem::NumColonTz: case Elem::NumColonSecondsTz: {
        const Elem e = ch.elem;
        const bool colon = e == Elem::IsoColonTz || e == Elem::IsoColonSecondsTz || e == Elem::NumColonTz ||
                           e == Elem::NumColonSecondsTz;
        const bool shortForm = e == Elem::IsoShortTz || e == Elem::NumShortTz;
        const bool seconds = e == Elem::IsoSecondsTz || e == Elem::IsoColonSecondsTz || e == Elem::NumSecondsTz ||
                             e == Elem::NumColonSecondsTz;
        appendZone(out, off, colon, !shortForm, seconds);
        break;
      }
      case Elem::FracFixed:
      case Elem::FracTrimmed: {
        // Padding to nine digits comes first so that leading zeros survive the cut: 5000000 ns is
        // "005000000", and three digits of it are "005". The rest is dropped, not rounded.
        std::string digits = fmt::format("{:09d}", t.nanos).substr(0, static_cast<size_t>(ch.fracDigits));
        if (ch.elem == Elem::FracTrimmed) {
          while (!digits.empty() && digits.back() == '0') digits.pop_back();
          // A fraction of zero leaves out the separator as well, so no bare "." is written.
          if (digits.empty()) break;
        }
        out += ch.fracSep;
        out += digits;
        break;
      }
    }
  }
  return out;
}

namespace {

// Two digits, or (when not fixed) one digit not followed by another.
bool getNum(std::string_view& v, bool fixed, int& out) {
  // The view moves on only when a number is read. Without `fixed`, "7:" gives 7 and "123" gives 12
  // with "3" left over; with `fixed`, "7:" is refused.
  if (!digitAt(v, 0)) return false;
  if (!digitAt(v, 1)) {
    if (fixed) return false;
    out = v[0] - '0';
    v.remove_prefix(1);
    return true;
  }
  out = (v[0] - '0') * 10 + (v[1] - '0');
  v.remove_prefix(2);
  return true;
}

// A blank in the layout matches one or more blanks in the value.
bool skipLiteral(std::string_view& v, std::string_view prefix) {
  auto cutBlanks = [](std::string_view& s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  };
  while (!prefix.empty()) {
    if (prefix.front() == ' ') {
      // A value that has already ended passes too, so blanks at the end of a layout may be missing
      // from the value.
      if (!v.empty() && v.front() != ' ') return false;
      cutBlanks(prefix);
      cutBlanks(v);
      continue;
    }
    // Other characters have to match exactly, case included. On a mismatch `v` has already moved
    // up to the offending character, and that remainder is what parseTime quotes in its error.
    if (v.empty() || v.front() != prefix.front()) return false;
    prefix.remove_prefix(1);
    v.remove_prefix(1);
  }
  return true;
}

// A separator and `len - 1` digits, of which the first nine count.
bool readFraction(std::string_view& v, size_t len, int32_t& nanos) {
  // Either separator is accepted, whichever one the layout uses.
  if (v.empty() || (v[0] != '.' && v[0] != ',')) return false;
  int32_t ns = 0;
  size_t used = 0;
  for (size_t i = 1; i < len; ++i) {
    if (!digitAt(v, i)) return false;
    // Digits past the ninth still have to be digits but no longer count, which also keeps the sum
    // within 32 bits.
    if (used < 9) {
      ns = ns * 10 + (v[i] - '0');
      ++used;
    }
  }
  // Scales a short fraction up to nanoseconds: ".5" is read as 5 and multiplied by ten eight
  // times, giving 500000000.
  for (; used < 9; ++used) ns *= 10;
  nanos = ns;
  v.remove_prefix(len);
  return true;
}

size_t digitRun(std::string_view v, size_t from) {
  size_t j = from;
  while (digitAt(v, j)) ++j;
  return j - from;
}

// What the value has said so far; a missing month or day is January or the 1st.
struct TimeFields {
  int64_t year = 0;
  // -1 marks a month or day never read, so that a "00" in the value stays 0 and is refused instead
  // of taking the default.
  int month = -1, day = -1, hour = 0, minute = 0, second = 0;
  int32_t nanos = 0;
  int32_t offset = 0;
};

// The outcome of reading one element; a default-constructed one means success. Mismatch blames the
// value's text, OutOfRange a number beyond its limits, and Unreadable a layout element that can
// only be formatted.
struct ElementRead {
  enum Kind { Matched, Mismatch, OutOfRange, Unreadable } kind = Matched;
  const char* field = "";  // what is out of range
};

ElementRead matchedIf(bool ok) { return {ok ? ElementRead::Matched : ElementRead::Mismatch}; }
ElementRead outOfRangeIn(const char* field) { return {ElementRead::OutOfRange, field}; }

// A fraction the layout does not spell out, after seconds ("05" reads "05.123").
bool readOptionalFraction(std::string_view& v, int32_t& nanos) {
  // A separator without a digit behind it is left in place with no error, since it may be literal
  // text that the layout expects next.
  if (v.size() >= 2 && (v[0] == '.' || v[0] == ',') && digitAt(v, 1)) return readFraction(v, 1 + digitRun(v, 1), nanos);
  return true;
}

// "+hhmm" or "+hh:mm"; the ISO forms also take "Z".
ElementRead readZoneOffset(Elem e, std::string_view& value, int32_t& offset) {
  const bool iso = e == Elem::IsoTz || e == Elem::IsoColonTz;
  if (iso && !value.empty() && value.front() == 'Z') {
    value.remove_prefix(1);
    offset = 0;
    return {};
  }
  const bool colon = e == Elem::IsoColonTz || e == Elem::NumColonTz;
  const size_t len = colon ? 6 : 5;
  // The length is tested first because the indexes and substrings that follow rely on it.
  if (value.size() < len || (colon && value[3] != ':') || (value[0] != '+' && value[0] != '-'))
    return {ElementRead::Mismatch};
  std::string_view hh = value.substr(1, 2), mm = value.substr(colon ? 4 : 3, 2);
  int h = 0, m = 0;
  if (!getNum(hh, true, h) || !getNum(mm, true, m)) return {ElementRead::Mismatch};
  // 24 hours and 60 minutes themselves still pass; parseRfc3339 uses the same limits so that both
  // paths accept the same offsets.
  if (h > 24) return outOfRangeIn("time zone offset hour");
  if (m > 60) return outOfRangeIn("time zone offset minute");
  // "-03:30" becomes (3 * 60 + 30) * 60 * -1 = -12600. The sign is read here, before the text is
  // removed below.
  offset = (h * 60 + m) * 60 * (value[0] == '-' ? -1 : 1);
  value.remove_prefix(len);
  return {};
}

// Reads the element of `ch` from the front of `value` into `t`.
ElementRead readElement(const Chunk& ch, std::string_view& value, TimeFields& t) {
  switch (ch.elem) {
    case Elem::LongYear:
      // At least four digits are needed and exactly four are taken; a fifth stays in the value and
      // has to match whatever the layout says next.
      if (value.size() < 4 || digitRun(value, 0) < 4) return {ElementRead::Mismatch};
      t.year = std::atoi(std::string(value.substr(0, 4)).c_str());
      value.remove_prefix(4);
      return {};
    case Elem::ZeroMonth:
    case Elem::NumMonth:
      if (!getNum(value, ch.elem == Elem::ZeroMonth, t.month)) return {ElementRead::Mismatch};
      return t.month < 1 || t.month > 12 ? outOfRangeIn("month") : ElementRead{};
    case Elem::Day:
    case Elem::UnderDay:
    case Elem::ZeroDay:
      // Drops one padding blank, so " 5" and "15" both fit the two columns of "_2".
      if (ch.elem == Elem::UnderDay && !value.empty() && value.front() == ' ') value.remove_prefix(1);
      // The whole date is checked once it is known.
      return matchedIf(getNum(value, ch.elem == Elem::ZeroDay, t.day));
    case Elem::Hour:
      // Takes one digit as well, although formatting writes two: "9:30" fits "15:04".
      if (!getNum(value, false, t.hour)) return {ElementRead::Mismatch};
      return t.hour > 23 ? outOfRangeIn("hour") : ElementRead{};
    case Elem::Minute:
    case Elem::ZeroMinute:
      if (!getNum(value, ch.elem == Elem::ZeroMinute, t.minute)) return {ElementRead::Mismatch};
      return t.minute > 59 ? outOfRangeIn("minute") : ElementRead{};
    case Elem::Second:
    case Elem::ZeroSecond: {
      if (!getNum(value, ch.elem == Elem::ZeroSecond, t.second)) return {ElementRead::Mismatch};
      if (t.second > 59) return outOfRangeIn("second");
      // Looks ahead in the layout: if its next element is a fraction, that element has to find the
      // digits still unread. Otherwise a fraction in the value is taken here.
      const Elem next = nextChunk(ch.rest).elem;
      if (next == Elem::FracFixed || next == Elem::FracTrimmed) return {};
      return matchedIf(readOptionalFraction(value, t.nanos));
    }
    case Elem::FracFixed:
      // The added 1 is the separator: ".000" needs one followed by at least three digits and takes
      // just three.
      return matchedIf(readFraction(value, 1 + static_cast<size_t>(ch.fracDigits), t.nanos));
    case Elem::FracTrimmed:
      return matchedIf(readOptionalFraction(value, t.nanos));
    case Elem::IsoTz:
    case Elem::IsoColonTz:
    case Elem::NumTz:
    case Elem::NumColonTz:
      return readZoneOffset(ch.elem, value, t.offset);
    default:
      return {ElementRead::Unreadable};
  }
}

// The plain RFC 3339 form at whole seconds ("2024-03-05T22:07:09Z",
// "...+08:00") with every field in range, read without walking the layout;
// anything else (fractions, short fields, out-of-range values) takes the
// general path, which also words the errors.
bool parseRfc3339(std::string_view v, Timestamp& out) {
  // The date and time take 19 characters, followed by "Z" or by six for "+08:00". Testing the
  // length first keeps every fixed index below within the text.
  if (v.size() != 20 && v.size() != 25) return false;
  auto num = [&](size_t at, size_t width, int& n) {
    n = 0;
    for (size_t i = at; i < at + width; ++i) {
      if (!digitAt(v, i)) return false;
      n = n * 10 + (v[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!num(0, 4, year) || v[4] != '-' || !num(5, 2, month) || v[7] != '-' || !num(8, 2, day) || v[10] != 'T' ||
      !num(11, 2, hour) || v[13] != ':' || !num(14, 2, minute) || v[16] != ':' || !num(17, 2, second))
    return false;
  int32_t offset = 0;
  if (v.size() == 20) {
    if (v[19] != 'Z') return false;
  } else {
    int oh = 0, om = 0;
    if ((v[19] != '+' && v[19] != '-') || !num(20, 2, oh) || v[22] != ':' || !num(23, 2, om)) return false;
    if (oh > 24 || om > 60) return false;
    offset = (oh * 60 + om) * 60 * (v[19] == '-' ? -1 : 1);
  }
  // The month has to be tested before daysIn uses it as an index, so the order of these conditions
  // matters.
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59 || day < 1 || day > daysIn(month, year))
    return false;
  const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The fields are local time, so the offset is taken off to reach UTC: 22:07:09 at +08:00 is
  // stored as 14:07:09 UTC, with 28800 kept as the offset.
  out = Timestamp::fromUnix(days * 86400 + hour * 3600 + minute * 60 + second - offset, 0, offset);
  return true;
}

}  // namespace

Result<Timestamp> parseTime(std::string_view layout, std::string_view value) {
  if (Timestamp fast; layout == kLayoutRfc3339 && parseRfc3339(value, fast)) return fast;
  // The loop eats both texts from the front; the error messages need them whole.
  const std::string_view wholeLayout = layout;
  const std::string_view wholeValue = value;
  auto bad = [&](std::string_view at, std::string_view elem) {
    return Error::make(fmt::format("parsing time {} as {}: cannot parse {} as {}", quoted(wholeValue),
                                   quoted(wholeLayout), quoted(at), quoted(elem)));
  };
  auto outOfRange = [&](std::string_view what) {
    return Error::make(fmt::format("parsing time {}: {} out of range", quoted(wholeValue), what));
  };

  TimeFields t;
  while (true) {
    Chunk ch = nextChunk(layout);
    if (!skipLiteral(value, ch.prefix)) return bad(value, ch.prefix);
    // The layout is used up and its last literal has matched, so the value has to be used up too.
    if (ch.elem == Elem::None) {
      if (!value.empty())
        return Error::make(fmt::format("parsing time {}: extra text: {}", quoted(wholeValue), quoted(value)));
      break;
    }
    layout = ch.rest;
    // Kept because readElement may move `value` before it fails; the error should quote the text
    // from where the element began.
    const std::string_view at = value;
    ElementRead r = readElement(ch, value, t);
    switch (r.kind) {
      case ElementRead::Matched: break;
      case ElementRead::Mismatch: return bad(at, ch.token);
      case ElementRead::OutOfRange: return outOfRange(r.field);
      case ElementRead::Unreadable:
        return Error::make(fmt::format("parsing time {} as {}: layout element {} cannot be read", quoted(wholeValue),
                                       quoted(wholeLayout), quoted(ch.token)));
    }
  }

  // Fields the layout never names take defaults, and the year stays 0: "22:07" read by "15:04" is
  // 1 January of year 0 at 22:07 UTC.
  if (t.month < 0) t.month = 1;
  if (t.day < 0) t.day = 1;
  // Possible only now that month and year are settled: 29 February passes for 2024 but not for
  // 2023. Without a year it passes as well, since year 0 counts as a leap year.
  if (t.day < 1 || t.day > daysIn(t.month, t.year)) return outOfRange("day");
  const int64_t days = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  const int64_t local = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return Timestamp::fromUnix(local - t.offset, t.nanos, t.offset);
}

}  // namespace qv
