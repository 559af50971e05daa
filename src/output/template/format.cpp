/*
 * Renders template values as text for print, println, printf and plain template output. A
 * short-lived Printer appends to a caller's string: doPrintf walks the format, parseDirective
 * fills the flag set `f`, and printDirective picks the operand and passes it through printArg to
 * printValue, which branches on the value's kind. The fmt* helpers read the width and flags from
 * `f` instead of taking them as parameters, so `f` has to be set up before a value is printed, and
 * a helper that changes it for a moment puts it back.
 */
#include "output/template/format.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/quote.h"
#include "core/utf8.h"
#include "output/template/time_methods.h"

namespace qv::tmpl {
namespace {

// Index 16 holds the prefix letter, so digits[16] gives the x of "0x" in the same case as the
// digits.
constexpr char kLowerHex[] = "0123456789abcdefx";
constexpr char kUpperHex[] = "0123456789ABCDEFX";
// Widths and precisions above this are treated as mistakes, which also keeps
// a tiny format from asking for gigabytes of padding.
constexpr int kMaxWidth = 1'000'000;

// plusV and sharpV stand for + and # given with %v. printDirective moves the flags there and
// clears plus and sharp, so a number inside a %+v record gets field names around it but no plus
// sign of its own.
struct Flags {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  bool plusV = false, sharpV = false;
  bool widPresent = false, precPresent = false;
  int wid = 0, prec = 0;
};

// One formatting pass over the output buffer; mirrors the state a printf call keeps.
class Printer {
 public:
  explicit Printer(std::string& out, size_t limit = SIZE_MAX) : out_(out), limit_(limit) {}

  Flags f;

  void printArg(const Value& v, char32_t verb) {
    if (verb == 'T') {
      pad(truncate(v.goTypeName()));
      return;
    }
    printValue(v, verb, 0);
  }

  // The limit is tested before an operand is written, so the result may overshoot it by one
  // operand; that overshoot lets the caller see the limit was passed. With `ln` false, the
  // operands 1, 2, "a", 3 give "1 2a3": a blank goes in only where both neighbours are
  // non-strings.
  void doPrint(std::span<const Value> args, bool ln) {
    bool prevString = false;
    for (size_t i = 0; i < args.size() && out_.size() <= limit_; ++i) {
      bool isString = args[i].kind() == Value::Kind::String;
      if (i > 0 && (ln || (!isString && !prevString))) out_ += ' ';
      f = Flags{};
      printArg(args[i], 'v');
      prevString = isString;
    }
    if (ln) out_ += '\n';
  }

  void doPrintf(std::string_view format, std::span<const Value> a);

 private:
  std::string& out_;
  size_t limit_;
  // Set back to true for every directive; once false, printDirective writes BADINDEX in place of
  // the operand.
  bool goodArgNum_ = true;
  // Set by the first '[' reference and kept for the rest of the call, where it turns off the
  // report of unused operands.
  bool reordered_ = false;
  // The printf call in progress.
  std::string_view format_;
  std::span<const Value> args_;
  size_t argNum_ = 0;
  bool afterIndex_ = false;  // an explicit [n] was just read

  size_t argNumber(size_t i);
  size_t parseDirective(size_t i);
  size_t parseFlags(size_t i);
  size_t parseWidth(size_t i);
  size_t parsePrecision(size_t i);
  void printDirective(char32_t verb);
  void printExtraArgs();

  // Minus wins over zero, since zeros written after a number would change its value. Callers that
  // need blanks in spite of the 0 flag clear f.zero around the call.
  void writePadding(int n) {
    if (n <= 0) return;
    out_.append(static_cast<size_t>(n), f.zero && !f.minus ? '0' : ' ');
  }

  // The width is compared with utf8::length, not the byte count, so accented text lines up. A text
  // wider than the field gives a negative count, which writePadding ignores, and nothing is cut
  // off.
  void pad(std::string_view s) {
    if (!f.widPresent || f.wid == 0) {
      out_ += s;
      return;
    }
    int width = f.wid - static_cast<int>(utf8::length(s));
    if (!f.minus) {
      writePadding(width);
      out_ += s;
    } else {
      out_ += s;
      writePadding(width);
    }
  }

  // Precision counts decoded characters, and the cut falls between them: %.2s of "héllo" keeps
  // "hé", which is three bytes.
  std::string_view truncate(std::string_view s) const {
    if (!f.precPresent) return s;
    size_t i = 0;
    for (int n = 0; i < s.size() && n < f.prec; ++n) i += utf8::decode(s.substr(i)).second;
    return s.substr(0, i);
  }

  // Falls back to 'v', which printValue accepts for the kinds it handles, so the recursion does
  // not come back here. Width and flags still apply to the inner value: %3d of the string x gives
  // "%!d(string=  x)".
  void badVerb(const Value& v, char32_t verb) {
    out_ += "%!";
    utf8::append(out_, verb);
    out_ += '(';
    if (v.isNil()) {
      out_ += "<nil>";
    } else {
      out_ += v.typeName();
      out_ += '=';
      printValue(v, 'v', 0);
    }
    out_ += ')';
  }

  void fmtBool(bool b, char32_t verb, const Value& v) {
    if (verb == 't' || verb == 'v') pad(b ? "true" : "false");
    else badVerb(v, verb);
  }

  void fmtInteger(uint64_t u, bool isSigned, char32_t verb, const Value& v);
  void fmtIntBase(uint64_t u, int base, bool isSigned, char32_t verb, const char* digits);
  void fmtFloat(double d, char32_t verb, const Value& v);
  void fmtFloatWith(double d, char verb, int prec);
  void fmtString(std::string_view s, char32_t verb, const Value& v);
  void fmtSx(std::string_view s, const char* digits);
  void fmtQ(std::string_view s);

  void printValue(const Value& v, char32_t verb, int depth);
};

void Printer::fmtInteger(uint64_t u, bool isSigned, char32_t verb, const Value& v) {
  switch (verb) {
    case 'v':
      if (f.sharpV && !isSigned) {
        // %#v writes unsigned numbers in hex with 0x.
        bool oldSharp = f.sharp;
        f.sharp = true;
        fmtIntBase(u, 16, false, verb, kLowerHex);
        f.sharp = oldSharp;
        return;
      }
      fmtIntBase(u, 10, isSigned, verb, kLowerHex);
      return;
    case 'd': fmtIntBase(u, 10, isSigned, verb, kLowerHex); return;
    case 'b': fmtIntBase(u, 2, isSigned, verb, kLowerHex); return;
    case 'o':
    case 'O': fmtIntBase(u, 8, isSigned, verb, kLowerHex); return;
    case 'x': fmtIntBase(u, 16, isSigned, verb, kLowerHex); return;
    case 'X': fmtIntBase(u, 16, isSigned, verb, kUpperHex); return;
    case 'c': {
      // A negative or too large code becomes U+FFFD, the replacement character, before the cast to
      // char32_t could wrap it into some other character.
      char32_t r = (isSigned && static_cast<int64_t>(u) < 0) || u > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(u);
      std::string s;
      utf8::append(s, r);
      pad(s);
      return;
    }
    case 'q': {
      char32_t r = (isSigned && static_cast<int64_t>(u) < 0) || u > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(u);
      std::string s = "'";
      if (r == '\'') {
        s += "\\'";
      } else {
        std::string one;
        utf8::append(one, r);
        std::string quoted;
        appendQuoted(quoted, one, f.plus);
        // Reuse the string quoting, minus its double quotes; a double quote needs no escape here.
        std::string_view body = std::string_view(quoted).substr(1, quoted.size() - 2);
        s += body == "\\\"" ? "\"" : std::string(body);
      }
      s += '\'';
      pad(s);
      return;
    }
    case 'U': {
      std::string s = fmt::format("U+{:0{}X}", u, f.precPresent && f.prec > 4 ? f.prec : 4);
      if (f.sharp && u <= 0x10FFFF && isPrintable(static_cast<char32_t>(u))) {
        s += " '";
        utf8::append(s, static_cast<char32_t>(u));
        s += '\'';
      }
      bool oldZero = f.zero;
      f.zero = false;
      pad(s);
      f.zero = oldZero;
      return;
    }
    default: badVerb(v, verb);
  }
}

// Digits, zeros, prefix and sign are appended in reverse and turned round at the end, so "b0"
// below comes out as "0b".
void Printer::fmtIntBase(uint64_t u, int base, bool isSigned, char32_t verb, const char* digits) {
  bool negative = isSigned && static_cast<int64_t>(u) < 0;
  // Negation in unsigned arithmetic also holds for the smallest int64, whose magnitude 2^63 does
  // not fit a signed 64-bit value.
  if (negative) u = ~u + 1;
  int prec = 0;
  if (f.precPresent) {
    prec = f.prec;
    if (prec == 0 && u == 0) {
      bool oldZero = f.zero;
      f.zero = false;
      writePadding(f.wid);
      f.zero = oldZero;
      return;
    }
  } else if (f.zero && !f.minus && f.widPresent) {
    // The 0 flag turns into a digit count with room left for the sign: %06d of -42 gives prec 5,
    // digits 00042 and the result -00042. An explicit precision takes the other branch, so %08.3d
    // of 7 is padded with blanks to "     007".
    prec = f.wid;
    if (negative || f.plus || f.space) --prec;
  }
  std::string rev;  // digits, least significant first
  do {
    rev += digits[u % static_cast<uint64_t>(base)];
    u /= static_cast<uint64_t>(base);
  } while (u != 0);
  while (static_cast<int>(rev.size()) < prec) rev += '0';
  if (f.sharp) {
    if (base == 2) rev += "b0";
    else if (base == 8 && rev.back() != '0') rev += '0';
    else if (base == 16) { rev += digits[16]; rev += '0'; }
  }
  if (verb == 'O') rev += "o0";
  if (negative) rev += '-';
  else if (f.plus) rev += '+';
  else if (f.space) rev += ' ';
  std::string s(rev.rbegin(), rev.rend());
  // Zeros wanted by the 0 flag are already among the digits, so pad must fill with blanks here.
  bool oldZero = f.zero;
  f.zero = false;
  pad(s);
  f.zero = oldZero;
}

// A finite double as mantissa (with its implicit leading bit) times 2^exp,
// the binary point after the mantissa's top bit (bit 52).
void splitFloat(double d, uint64_t& mant, int& exp) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  exp = static_cast<int>(bits >> 52 & 0x7FF);
  mant = bits & ((uint64_t{1} << 52) - 1);
  // Subnormals and zero have a zero exponent field: they get no implicit bit and share the
  // exponent -1022 of the smallest normal numbers, which is why `exp` is raised by one. 1.0 gives
  // mant 2^52 and exp 0.
  if (exp == 0) ++exp;
  else mant |= uint64_t{1} << 52;
  exp -= 1023;
}

// %b of a float: the decimal mantissa and binary exponent, "4503599627370496p-52".
std::string binaryFloat(double d) {
  uint64_t mant;
  int exp;
  splitFloat(d, mant, exp);
  exp -= 52;
  return fmt::format("{}{}p{}{}", std::signbit(d) ? "-" : "", mant, exp >= 0 ? "+" : "", exp);
}

// %x and %X of a float: "0x1.8p+00", the mantissa rounded to `prec` hex digits when prec >= 0.
std::string hexFloat(double d, int prec, char verb) {
  uint64_t mant;
  int exp;
  splitFloat(d, mant, exp);
  if (mant == 0) exp = 0;
  // The leading 1 (if any) goes to bit 60.
  mant <<= 8;
  while (mant != 0 && (mant & (uint64_t{1} << 60)) == 0) {
    mant <<= 1;
    --exp;
  }
  // Round to nearest, ties to even. `extra` holds the dropped bits, lined up so that exactly half
  // is 2^59; or-ing in the lowest kept bit tips a tie upwards only when that bit is 1. From 15
  // digits on there is nothing to drop.
  if (prec >= 0 && prec < 15) {
    auto shift = static_cast<unsigned>(prec * 4);
    uint64_t extra = (mant << shift) & ((uint64_t{1} << 60) - 1);
    mant >>= 60 - shift;
    if ((extra | (mant & 1)) > (uint64_t{1} << 59)) ++mant;
    mant <<= 60 - shift;
    // Rounding can carry into the next bit: 1.9375 at precision 0 goes from 0x1.f to 2, which is
    // written back as 0x1p+01.
    if (mant & (uint64_t{1} << 61)) {
      mant >>= 1;
      ++exp;
    }
  }
  const char* hex = verb == 'X' ? kUpperHex : kLowerHex;
  std::string out = std::signbit(d) ? "-" : "";
  out += '0';
  out += verb;
  out += static_cast<char>('0' + (mant >> 60 & 1));
  mant <<= 4;
  if ((prec < 0 && mant != 0) || prec > 0) {
    out += '.';
    for (int i = 0; prec < 0 ? mant != 0 : i < prec; ++i) {
      out += hex[mant >> 60 & 15];
      mant <<= 4;
    }
  }
  out += verb == 'X' ? 'P' : 'p';
  out += exp < 0 ? '-' : '+';
  out += fmt::format("{:02d}", std::abs(exp));
  return out;
}

// The # flag on a float: always a decimal point, and %g keeps its trailing zeros.
// `num` starts with its sign.
void sharpFloat(std::string& num, char verb, int prec) {
  // `digits` is how many significant digits are still owed. For %#g of 1.5 it starts at 6, the 1
  // and the 5 take it to 4, and four zeros make 1.50000. Verbs such as 'f' start at 0 and only
  // gain a missing point.
  int digits = 0;
  if (verb == 'g' || verb == 'G' || verb == 'x') digits = prec < 0 ? 6 : prec;
  std::string tail;
  bool hasPoint = false, sawNonzero = false;
  for (size_t i = 1; i < num.size(); ++i) {
    char c = num[i];
    if (c == '.') {
      hasPoint = true;
      continue;
    }
    // The exponent is set aside so that zeros go before it; for hex verbs an e is a digit, not an
    // exponent.
    if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
      tail = num.substr(i);
      num.resize(i);
      break;
    }
    if (c != '0') sawNonzero = true;
    if (sawNonzero) --digits;
  }
  if (!hasPoint) {
    if (num.size() == 2 && num[1] == '0') --digits;
    num += '.';
  }
  if (digits > 0) num.append(static_cast<size_t>(digits), '0');
  num += tail;
}

// Shortest text that reads back as the same double, in %g style with the
// exponent form used from 1e+06 upward and below 1e-04.
std::string shortestFloat(double d) {
  // The formatter's shortest round-trip text, read back as digits and a decimal
  // exponent (std::to_chars would pull the math library into every start).
  std::string text = fmt::format("{}", std::fabs(d));
  size_t e = text.find('e');
  int exp10 = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  std::string_view mantissa = std::string_view(text).substr(0, e);
  size_t dot = mantissa.find('.');
  size_t intLen = dot == std::string_view::npos ? mantissa.size() : dot;
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  size_t first = digits.find_first_not_of('0');
  int exp = 0;
  if (first == std::string::npos) {
    digits = "0";
  } else {
    // Power of ten of the first significant digit. 1234567 has intLen 7 and first 0, so exp is 6
    // and the result 1.234567e+06; 0.00012 has intLen 1 and first 4, so exp is -4 and it stays
    // positional.
    exp = exp10 + static_cast<int>(intLen) - 1 - static_cast<int>(first);
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
  }
  std::string out = std::signbit(d) ? "-" : "";
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += fmt::format("e{}{:02d}", exp < 0 ? '-' : '+', std::abs(exp));
    return out;
  }
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
    return out;
  }
  auto intDigits = static_cast<size_t>(exp) + 1;
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out += '.';
    out.append(digits, intDigits);
  }
  return out;
}

void Printer::fmtFloat(double d, char32_t verb, const Value& v) {
  switch (verb) {
    case 'v': fmtFloatWith(d, 'g', -1); return;
    case 'b':
    case 'x':
    case 'X':
    case 'g':
    case 'G': fmtFloatWith(d, static_cast<char>(verb), -1); return;
    case 'f':
    case 'F': fmtFloatWith(d, 'f', 6); return;
    case 'e':
    case 'E': fmtFloatWith(d, static_cast<char>(verb), 6); return;
    default: badVerb(v, verb);
  }
}

// `num` begins with a sign in every case, '+' included, so the sign, zero padding and NaN rules
// below can look at num[0] and num[1]; the last line drops a '+' that was not asked for.
void Printer::fmtFloatWith(double d, char verb, int prec) {
  if (f.precPresent) prec = f.prec;
  std::string num;
  if (std::isnan(d)) {
    num = "+NaN";
  } else if (std::isinf(d)) {
    num = d > 0 ? "+Inf" : "-Inf";
  } else {
    std::string body;
    if (verb == 'b') {
      body = binaryFloat(d);
    } else if (verb == 'x' || verb == 'X') {
      body = hexFloat(d, prec, verb);
    } else if (prec < 0) {
      body = shortestFloat(d);
      if (verb == 'G') {
        for (char& c : body) if (c == 'e') c = 'E';
      }
    } else {
      switch (verb) {
        case 'f': body = fmt::format("{:.{}f}", d, prec); break;
        case 'e': body = fmt::format("{:.{}e}", d, prec); break;
        case 'E': body = fmt::format("{:.{}E}", d, prec); break;
        case 'G': body = fmt::format("{:.{}G}", d, prec == 0 ? 1 : prec); break;
        default: body = fmt::format("{:.{}g}", d, prec == 0 ? 1 : prec); break;
      }
    }
    num = body[0] == '-' ? body : "+" + body;
  }
  if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
  // Infinity and NaN get blanks even under the 0 flag. Infinity keeps its plus sign unasked, while
  // NaN shows one only with the + flag.
  if (num[1] == 'I' || num[1] == 'N') {
    bool oldZero = f.zero;
    f.zero = false;
    if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
    pad(num);
    f.zero = oldZero;
    return;
  }
  if (f.sharp && verb != 'b') sharpFloat(num, verb, prec);
  if (f.plus || num[0] != '+') {
    // The sign goes out first so that zeros land behind it: %08.2f of -3.14159 has the five
    // characters -3.14, so three zeros give -0003.14.
    if (f.zero && !f.minus && f.widPresent && f.wid > static_cast<int>(num.size())) {
      out_ += num[0];
      writePadding(f.wid - static_cast<int>(num.size()));
      out_.append(num, 1);
      return;
    }
    pad(num);
    return;
  }
  pad(std::string_view(num).substr(1));
}

void Printer::fmtString(std::string_view s, char32_t verb, const Value& v) {
  switch (verb) {
    case 'v':
      // %#v has moved # into sharpV, so fmtQ sees no sharp and writes the double-quoted form, not
      // a backquoted one.
      if (f.sharpV) fmtQ(s);
      else pad(truncate(s));
      return;
    case 's': pad(truncate(s)); return;
    case 'x': fmtSx(s, kLowerHex); return;
    case 'X': fmtSx(s, kUpperHex); return;
    case 'q': fmtQ(s); return;
    default: badVerb(v, verb);
  }
}

// Precision limits the input bytes, not the hex digits. The width is worked out beforehand because
// output goes straight to out_: for "hi", %x takes 4 columns, %#x 6, % x 5 and % #x 9.
void Printer::fmtSx(std::string_view s, const char* digits) {
  int length = static_cast<int>(s.size());
  if (f.precPresent && f.prec < length) length = f.prec;
  int width = 2 * length;
  if (width > 0) {
    if (f.space) {
      if (f.sharp) width *= 2;
      width += length - 1;
    } else if (f.sharp) {
      width += 2;
    }
  } else {
    if (f.widPresent) writePadding(f.wid);
    return;
  }
  if (f.widPresent && f.wid > width && !f.minus) writePadding(f.wid - width);
  if (f.sharp) { out_ += '0'; out_ += digits[16]; }
  for (int i = 0; i < length; ++i) {
    if (f.space && i > 0) {
      out_ += ' ';
      if (f.sharp) { out_ += '0'; out_ += digits[16]; }
    }
    auto c = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
    out_ += digits[c >> 4];
    out_ += digits[c & 0xF];
  }
  if (f.widPresent && f.wid > width && f.minus) writePadding(f.wid - width);
}

// A backquoted literal has no escapes, so text that needs one, such as a newline, another control
// character or a backquote, has to use double quotes; a tab may stay.
bool canBackquote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = utf8::decode(s.substr(i));
    if (cp == utf8::kInvalid || cp == '`' || cp == 0xFEFF) return false;
    if (cp < 0x20 && cp != '\t') return false;
    if (cp == 0x7F) return false;
    i += len;
  }
  return true;
}

void Printer::fmtQ(std::string_view s) {
  s = truncate(s);
  if (f.sharp && canBackquote(s)) {
    pad("`" + std::string(s) + "`");
    return;
  }
  std::string q;
  appendQuoted(q, s, f.plus);
  pad(q);
}

// Lists, maps and records print their elements through this same function with the verb and flags
// unchanged, so width applies to the elements and not to the whole: %3d of a list of 1 and 2 gives
// [  1   2]. `depth` is above 0 inside a container.
void Printer::printValue(const Value& v, char32_t verb, int depth) {
  switch (v.kind()) {
    case Value::Kind::Missing:
    case Value::Kind::Null:
      // Inside a container a nil is written bare whatever the verb; at the top level only %v takes
      // it.
      if (depth > 0) out_ += "<nil>";
      else if (verb == 'v') pad("<nil>");
      else badVerb(v, verb);
      return;
    case Value::Kind::Bool: fmtBool(v.asBool(), verb, v); return;
    case Value::Kind::Int:
      // Month and weekday print by name, except in the %#v form.
      if ((v.isMonth() || v.isWeekday()) && ((verb == 'v' && !f.sharpV) || verb == 's' || verb == 'q' || verb == 'x' ||
                                             verb == 'X')) {
        fmtString(v.isMonth() ? monthName(v.asInt()) : weekdayName(v.asInt()), verb, v);
        return;
      }
      fmtInteger(static_cast<uint64_t>(v.asInt()), true, verb, v);
      return;
    case Value::Kind::Uint: fmtInteger(v.asUint(), false, verb, v); return;
    case Value::Kind::Float: fmtFloat(v.asFloat(), verb, v); return;
    case Value::Kind::String: fmtString(v.asString(), verb, v); return;
    case Value::Kind::Time: {
      // Times format through their text form.
      if (verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X') {
        Timestamp t = v.asTime();
        fmtString(t.isZero ? std::string("0001-01-01 00:00:00 +0000 UTC") : t.text(), verb, v);
      } else {
        badVerb(v, verb);
      }
      return;
    }
    case Value::Kind::List: {
      out_ += '[';
      bool first = true;
      for (const auto& e : v.asList()) {
        if (!first) out_ += ' ';
        first = false;
        printValue(e, verb, depth + 1);
      }
      out_ += ']';
      return;
    }
    case Value::Kind::Map: {
      out_ += "map[";
      bool first = true;
      for (const auto& [k, e] : v.asMap()) {
        if (!first) out_ += ' ';
        first = false;
        printValue(Value(k), verb, depth + 1);
        out_ += ':';
        printValue(e, verb, depth + 1);
      }
      out_ += ']';
      return;
    }
    case Value::Kind::Record: {
      // A record behind a reference shows the reference at the top level only.
      if (depth == 0 && v.isReference()) out_ += '&';
      out_ += '{';
      const auto& fields = v.recordFields();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out_ += ' ';
        if (f.plusV || f.sharpV) {
          // The field list of the record type is indexed by the same `i`, so it must have the same
          // order as the values and be no shorter.
          out_ += v.recordType().fields()[i].name;
          out_ += ':';
        }
        printValue(fields[i], verb, depth + 1);
      }
      out_ += '}';
      return;
    }
  }
}

// A decimal number at s[i..end); gives up (consuming the rest) when it grows absurd.
bool parseNum(std::string_view s, size_t& i, int& num) {
  num = 0;
  bool isNum = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (num > kMaxWidth) {
      i = s.size();
      num = 0;
      return false;
    }
    num = num * 10 + (s[i] - '0');
    isNum = true;
  }
  if (num > kMaxWidth) {
    i = s.size();
    num = 0;
    return false;
  }
  return isNum;
}

// An operand of the wrong kind or outside the range is used up all the same, so the verb after it
// still lines up with its own operand.
bool intFromArg(std::span<const Value> a, size_t& argNum, int& num) {
  bool isInt = false;
  num = 0;
  if (argNum < a.size()) {
    const Value& v = a[argNum];
    if (v.kind() == Value::Kind::Int && v.asInt() >= -kMaxWidth && v.asInt() <= kMaxWidth) {
      num = static_cast<int>(v.asInt());
      isInt = true;
    } else if (v.kind() == Value::Kind::Uint && v.asUint() <= static_cast<uint64_t>(kMaxWidth)) {
      num = static_cast<int>(v.asUint());
      isInt = true;
    }
    ++argNum;
  }
  return isInt;
}

// An explicit [n] argument reference at format_[i].
size_t Printer::argNumber(size_t i) {
  afterIndex_ = false;
  const size_t end = format_.size();
  if (i >= end || format_[i] != '[') return i;
  reordered_ = true;
  size_t close = format_.find(']', i + 1);
  if (close == std::string_view::npos || end - i < 3) {
    goodArgNum_ = false;
    return i + 1;
  }
  size_t j = i + 1;
  int n = 0;
  bool ok = parseNum(format_, j, n) && j == close;
  if (ok && n >= 1 && static_cast<size_t>(n) <= args_.size()) {
    argNum_ = static_cast<size_t>(n - 1);
    afterIndex_ = true;
  } else {
    goodArgNum_ = false;
    afterIndex_ = ok;
  }
  return close + 1;
}

// A leading 0 is taken as a flag here, so %05d is zero padding with width 5. Minus cancels zero in
// either order.
size_t Printer::parseFlags(size_t i) {
  for (; i < format_.size(); ++i) {
    char c = format_[i];
    if (c == '#') f.sharp = true;
    else if (c == '0') f.zero = !f.minus;
    else if (c == '+') f.plus = true;
    else if (c == '-') { f.minus = true; f.zero = false; }
    else if (c == ' ') f.space = true;
    else break;
  }
  return i;
}

size_t Printer::parseWidth(size_t i) {
  if (i < format_.size() && format_[i] == '*') {
    f.widPresent = intFromArg(args_, argNum_, f.wid);
    if (!f.widPresent) out_ += "%!(BADWIDTH)";
    // A negative width from an operand means left-justify: -5 acts as "%-5".
    if (f.wid < 0) {
      f.wid = -f.wid;
      f.minus = true;
      f.zero = false;
    }
    // The reference served the '*', so one for the verb may still follow, as in "%[2]*[1]d".
    afterIndex_ = false;
    return i + 1;
  }
  f.widPresent = parseNum(format_, i, f.wid);
  // A reference must stand right before its '*' or verb; in "%[1]5d" the digits come between.
  if (afterIndex_ && f.widPresent) goodArgNum_ = false;
  return i;
}

// The precision after the '.' at format_[i - 1].
size_t Printer::parsePrecision(size_t i) {
  if (afterIndex_) goodArgNum_ = false;
  i = argNumber(i);
  if (i < format_.size() && format_[i] == '*') {
    f.precPresent = intFromArg(args_, argNum_, f.prec);
    if (f.prec < 0) {
      f.prec = 0;
      f.precPresent = false;
    }
    if (!f.precPresent) out_ += "%!(BADPREC)";
    afterIndex_ = false;
    return i + 1;
  }
  f.precPresent = parseNum(format_, i, f.prec);
  // A point without digits means precision 0, so %.f prints no decimals.
  if (!f.precPresent) {
    f.prec = 0;
    f.precPresent = true;
  }
  return i;
}

// Flags, argument index, width and precision of the directive whose '%' is at
// format_[i - 1]; gives where its verb is.
size_t Printer::parseDirective(size_t i) {
  f = Flags{};
  i = parseFlags(i);
  i = argNumber(i);
  i = parseWidth(i);
  // A '.' as the last character is left in place and becomes the verb.
  if (i + 1 < format_.size() && format_[i] == '.') i = parsePrecision(i + 1);
  if (!afterIndex_) i = argNumber(i);
  return i;
}

void Printer::printDirective(char32_t verb) {
  if (verb == '%') {
    out_ += '%';
  } else if (!goodArgNum_) {
    out_ += "%!";
    utf8::append(out_, verb);
    out_ += "(BADINDEX)";
  } else if (argNum_ >= args_.size()) {
    out_ += "%!";
    utf8::append(out_, verb);
    out_ += "(MISSING)";
  } else {
    if (verb == 'v') {
      f.sharpV = f.sharp;
      f.sharp = false;
      f.plusV = f.plus;
      f.plus = false;
    }
    printArg(args_[argNum_], verb);
    ++argNum_;
  }
}

void Printer::printExtraArgs() {
  f = Flags{};
  out_ += "%!(EXTRA ";
  for (size_t k = argNum_; k < args_.size(); ++k) {
    if (k > argNum_) out_ += ", ";
    if (args_[k].isNil()) {
      out_ += "<nil>";
    } else {
      out_ += args_[k].typeName();
      out_ += '=';
      printArg(args_[k], 'v');
    }
  }
  out_ += ')';
}

void Printer::doPrintf(std::string_view format, std::span<const Value> a) {
  format_ = format;
  args_ = a;
  argNum_ = 0;
  afterIndex_ = false;
  reordered_ = false;
  const size_t end = format.size();
  size_t i = 0;
  while (i < end && out_.size() <= limit_) {
    goodArgNum_ = true;
    size_t last = i;
    while (i < end && format[i] != '%') ++i;
    if (i > last) out_.append(format.substr(last, i - last));
    if (i >= end) break;
    i = parseDirective(i + 1);
    if (i >= end) {
      out_ += "%!(NOVERB)";
      break;
    }
    auto [verb, size] = utf8::decode(format.substr(i));
    if (verb == utf8::kInvalid) verb = 0xFFFD;
    i += size;
    printDirective(verb);
  }
  // Unused operands are reported only if no [n] was used, since references may leave operands out
  // on purpose.
  if (!reordered_ && argNum_ < a.size()) printExtraArgs();
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s, bool asciiOnly) {
  if (asciiOnly) appendQuotedEscaped(out, s, [](char32_t r) { return r < 0x80 && isPrintable(r); });
  else appendQuotedEscaped(out, s, isPrintable);
}

// Strings and plain integers skip the Printer, as the default flags would not change them. A
// missing value reads "<no value>" here but "<nil>" through the print functions; months and
// weekdays fall through to be printed by name.
void appendText(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::String: out += v.asString(); return;
    case Value::Kind::Missing: out += "<no value>"; return;
    case Value::Kind::Int:
      if (!v.isMonth() && !v.isWeekday()) {
        out += fmt::format_int(v.asInt()).str();
        return;
      }
      [[fallthrough]];
    default: {
      Printer p(out);
      p.printArg(v, 'v');
    }
  }
}

std::string toText(const Value& v) {
  std::string out;
  appendText(out, v);
  return out;
}

std::string sprint(std::span<const Value> args, size_t limit) {
  std::string out;
  Printer(out, limit).doPrint(args, false);
  return out;
}

std::string sprintln(std::span<const Value> args, size_t limit) {
  std::string out;
  Printer(out, limit).doPrint(args, true);
  return out;
}

std::string sprintf(std::string_view format, std::span<const Value> args, size_t limit) {
  std::string out;
  Printer(out, limit).doPrintf(format, args);
  return out;
}

}  // namespace qv::tmpl
