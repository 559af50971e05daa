/*
 * Walks JSON text by a strict grammar, without recursion and without building a document, and
 * reports what it meets as events. One template, walk, serves both uses: checking runs it with
 * events that do nothing and strings left undecoded, sending runs it with events forwarded to a
 * JsonEvents. Events go out while the text is still being read, so a text that fails late has
 * already sent its earlier ones. Text passed to an event may lie in a buffer that the next string
 * overwrites, so a receiver must copy what it keeps.
 */
#include "api/records/json_scan.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::api::stream {
namespace {

// Bytes a string holds as they are: not a quote, a backslash, a control
// character or the start of a multi-byte sequence.
constexpr std::array<bool, 256> kPlain = [] {
  // Entries from 0x80 on stay false, so the index must be an unsigned char; 0x7F counts as plain,
  // in the vector loop too.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return t;
}();

// Past the bytes kPlain holds, sixteen at a time where the processor can.
const char* skipPlain(const char* p, const char* e) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(0x20);
  // Whole blocks only, so the load never reads past `e`; the last bytes, fewer than 16, go through
  // the table.
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed comparison: below 0x20 takes the controls and every byte from 0x80 on.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, blank));
    // The mask has one bit per byte, the lowest for the first, so its trailing zeros are the
    // offset: a quote at byte 5 sets bit 5 and gives p + 5.
    if (const int mask = _mm_movemask_epi8(special)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < e && kPlain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void skipBlanks(const char*& p, const char* e) {
  while (p < e && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
}

// Reads exactly four digits of either case: 00e9 gives 233. On failure `p` may have moved, so the
// caller must give up.
bool hex4(const char*& p, const char* e, unsigned& out) {
  if (e - p < 4) return false;
  out = 0;
  for (int i = 0; i < 4; ++i, ++p) {
    const char c = *p;
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    out = out * 16 + d;
  }
  return true;
}

// One string from its opening quote to past its closing one. With `decode`,
// `out` views the text itself when the string has no escape, and `scratch`
// holds the decoded string when it has.
bool readString(const char*& p, const char* e, std::string& scratch, std::string_view& out, bool decode) {
  // The caller has already seen the opening quote at `p`; it is skipped unchecked.
  const char* const start = ++p;
  const char* run = p;  // not yet copied, once an escape was seen
  bool escaped = false;
  for (;;) {
    p = skipPlain(p, e);
    if (p >= e) return false;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      // Without `decode`, a string with an escape leaves `out` as it was, so the check pass must
      // not use the text.
      if (!escaped) {
        out = std::string_view(start, static_cast<size_t>(p - start));
      } else if (decode) {
        scratch.append(run, p);
        out = scratch;
      }
      ++p;
      return true;
    }
    if (c >= 0x80) {
      // Well-formed only, as the parser takes it: no overlong forms, no
      // surrogates, nothing past U+10FFFF.
      const auto [cp, len] = utf8::decode(std::string_view(p, static_cast<size_t>(e - p)));
      if (cp == utf8::kInvalid) return false;
      // The character stays in the pending run and is copied with it at the next escape or at the
      // closing quote.
      p += len;
      continue;
    }
    if (c != '\\') return false;  // a control character
    // The first escape copies everything before it and replaces what an earlier string left in
    // `scratch`; later ones add only the run since the previous escape.
    if (decode) {
      if (!escaped) scratch.assign(start, p);
      else scratch.append(run, p);
    }
    escaped = true;
    if (++p >= e) return false;
    char plain = 0;
    switch (*p++) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        unsigned cp = 0;
        // A low surrogate may only follow a high one, so one standing first is refused.
        if (!hex4(p, e, cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          unsigned low = 0;
          if (e - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
          p += 2;
          if (!hex4(p, e, low) || low < 0xDC00 || low > 0xDFFF) return false;
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (decode) utf8::append(scratch, cp);
        // The character is already in `scratch`; going on to the code below the switch would
        // append a zero byte after it.
        run = p;
        continue;
      }
      default: return false;
    }
    if (decode) scratch += plain;
    run = p;
  }
}

enum class NumberKind { Integer, Unsigned, Real };

// Only the member that `kind` names holds the value; the others keep their defaults.
struct Number {
  NumberKind kind = NumberKind::Unsigned;
  int64_t integer = 0;
  uint64_t unsignedInt = 0;
  double real = 0;
};

// A number by the JSON grammar, read as the parser reads it: integers that
// fit 64 bits exactly (signed when negative), all else as a finite double.
bool readNumber(const char*& p, const char* e, Number& n) {
  const char* start = p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p >= e || !isDigit(*p)) return false;
  // A leading 0 ends the integer part, so in 01 the number stops after the 0 and walk fails at the
  // 1.
  if (*p++ != '0')
    while (p < e && isDigit(*p)) ++p;
  const char* digitsEnd = p;
  bool real = false;
  if (p < e && *p == '.') {
    ++p;
    if (p >= e || !isDigit(*p)) return false;
    while (p < e && isDigit(*p)) ++p;
    real = true;
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    if (p >= e || !isDigit(*p)) return false;
    while (p < e && isDigit(*p)) ++p;
    real = true;
  }
  if (!real) {
    uint64_t v = 0;
    bool fits = true;
    // Overflowing 64 unsigned bits ends the loop and leaves the number to the double below.
    for (const char* d = start + (negative ? 1 : 0); d < digitsEnd && fits; ++d)
      fits = !__builtin_mul_overflow(v, 10u, &v) && !__builtin_add_overflow(v, static_cast<unsigned>(*d - '0'), &v);
    // The magnitude of the smallest int64_t, 2^63, is one more than int64_t can hold, so it cannot
    // be negated like the others. -9223372036854775808 stays exact, while -9223372036854775809
    // becomes a double.
    constexpr uint64_t kMinMagnitude = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    if (fits && !negative) {
      n.kind = NumberKind::Unsigned;
      n.unsignedInt = v;
      return true;
    }
    if (fits && v <= kMinMagnitude) {
      n.kind = NumberKind::Integer;
      n.integer = v == kMinMagnitude ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
      return true;
    }
  }
  // strtod reads up to a terminator, which the viewed text need not have, so the token is copied.
  std::string token(start, p);
  n.kind = NumberKind::Real;
  n.real = std::strtod(token.c_str(), nullptr);
  // 1e999 overflows to infinity and fails the text.
  return std::isfinite(n.real);
}

bool readLiteral(const char*& p, const char* e, std::string_view word) {
  if (static_cast<size_t>(e - p) < word.size() || std::string_view(p, word.size()) != word) return false;
  p += word.size();
  return true;
}

// Events for the check pass: none.
struct NoEvents {
  static constexpr bool kDecode = false;
  void null() {}
  void boolean(bool) {}
  void number(const Number&) {}
  void string(std::string_view) {}
  void key(std::string_view) {}
  void begin(bool) {}
  void end(bool) {}
};

struct SendEvents {
  static constexpr bool kDecode = true;
  // Held by reference, so the receiver must outlive the walk.
  JsonEvents& to;
  void null() { to.null(); }
  void boolean(bool b) { to.boolean(b); }
  void number(const Number& n) {
    switch (n.kind) {
      case NumberKind::Integer: return to.integer(n.integer);
      case NumberKind::Unsigned: return to.unsignedInt(n.unsignedInt);
      case NumberKind::Real: return to.real(n.real);
    }
  }
  void string(std::string_view s) { to.string(s); }
  void key(std::string_view s) { to.key(s); }
  void begin(bool object) { object ? to.beginObject() : to.beginArray(); }
  void end(bool object) { object ? to.endObject() : to.endArray(); }
};

// The whole text as one value; false at the first thing not taken.
template <class Events>
bool walk(std::string_view text, int maxDepth, ScanShape& shape, Events&& ev) {
  const char* p = text.data();
  const char* const e = p + text.size();
  // This stack takes the place of recursion, so deep nesting costs one byte a level on the heap
  // and no call stack.
  std::vector<char> objects;  // the open containers (1: object), innermost last
  objects.reserve(64);
  std::string scratch;
  std::string_view s;
  size_t topCommas = 0;
  bool topArray = false;
  // Past the opening quote of a key, to the value after its colon.
  auto member = [&] {
    if (p >= e || *p != '"' || !readString(p, e, scratch, s, Events::kDecode)) return false;
    // Sent before the value is read, because `s` may view `scratch`, which the value can
    // overwrite.
    ev.key(s);
    skipBlanks(p, e);
    if (p >= e || *p != ':') return false;
    ++p;
    return true;
  };
  // The loop has two states: a value must come next, or one has just ended and a comma, a closing
  // bracket or the end of the text must follow.
  bool wantValue = true;
  for (;;) {
    skipBlanks(p, e);
    if (wantValue) {
      if (p >= e) return false;
      wantValue = false;
      switch (*p) {
        case '{':
        case '[': {
          const bool object = *p++ == '{';
          // Counts the containers already open: with maxDepth 2, [[1]] passes and [[[1]]] fails at
          // its third bracket.
          if (static_cast<int>(objects.size()) >= maxDepth) return false;
          if (objects.empty()) topArray = !object;
          objects.push_back(object ? 1 : 0);
          ev.begin(object);
          skipBlanks(p, e);
          // An empty container can close only here. After a comma a value or key is required,
          // which is what refuses [1,].
          if (p < e && *p == (object ? '}' : ']')) {
            ++p;
            objects.pop_back();
            ev.end(object);
            break;
          }
          // The first key is read here and later ones after their commas, so in an object
          // wantValue means the value after a colon.
          if (object && !member()) return false;
          wantValue = true;
          break;
        }
        case '"':
          if (!readString(p, e, scratch, s, Events::kDecode)) return false;
          ev.string(s);
          break;
        case 't':
          if (!readLiteral(p, e, "true")) return false;
          ev.boolean(true);
          break;
        case 'f':
          if (!readLiteral(p, e, "false")) return false;
          ev.boolean(false);
          break;
        case 'n':
          if (!readLiteral(p, e, "null")) return false;
          ev.null();
          break;
        default: {
          Number n;
          if (!readNumber(p, e, n)) return false;
          ev.number(n);
        }
      }
      continue;
    }
    if (objects.empty()) {
      shape.topEntries = topArray ? topCommas + 1 : 0;
      // Blanks after the value were skipped at the top of the loop, so anything left, as in "1 2",
      // fails the text.
      return p == e;
    }
    if (p >= e) return false;
    const bool object = objects.back() != 0;
    if (*p == ',') {
      ++p;
      if (objects.size() == 1) ++topCommas;
      if (object) {
        skipBlanks(p, e);
        if (!member()) return false;
      }
      wantValue = true;
    } else if (*p == (object ? '}' : ']')) {
      ++p;
      objects.pop_back();
      ev.end(object);
    } else {
      return false;
    }
  }
}

}  // namespace

bool checkJson(std::string_view text, int maxDepth, ScanShape& shape) {
  return walk(text, maxDepth, shape, NoEvents{});
}

// The result is dropped and depth is not limited in practice, so a caller that must know whether
// the text is well-formed has to run checkJson first.
void sendJson(std::string_view text, JsonEvents& events) {
  ScanShape shape;
  walk(text, std::numeric_limits<int>::max(), shape, SendEvents{events});
}

// Checks and sends in one pass. On false the receiver may hold containers that were begun and
// never ended, and must discard them.
bool sendCheckedJson(std::string_view text, int maxDepth, JsonEvents& events) {
  ScanShape shape;
  return walk(text, maxDepth, shape, SendEvents{events});
}

}  // namespace qv::api::stream
