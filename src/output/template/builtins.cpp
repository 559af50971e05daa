/*
 * Implements the functions a template can call without registering them, with the table that ties
 * their names to ids and argument counts. A name becomes an id through find, the caller checks the
 * argument count against info, and call then dispatches on the id without checking the count
 * again. The comparison built-ins are built from equal and less, which sort values into classes
 * before looking at contents. The escapers first turn their arguments into one string and then
 * rewrite it in a single pass. Failures travel back as Error results, and no state is kept between
 * calls.
 */
#include "output/template/builtins.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "core/utf8.h"
#include "output/template/format.h"

namespace qv::tmpl::builtins {
namespace {

// Row order must match the Id enum, because find returns a row's position as the id and info
// indexes by it. A new id needs its row at the same position; with too few rows the array would
// still compile and end in a null name.
constexpr std::array<Info, kCount> kInfo = {{
    {"and", 1, -1},   {"or", 1, -1},      {"not", 1, 1},      {"len", 1, 1},   {"index", 1, -1},
    {"slice", 1, -1}, {"print", 0, -1},   {"printf", 1, -1},  {"println", 0, -1},
    {"eq", 1, -1},    {"ne", 2, 2},       {"lt", 2, 2},       {"le", 2, 2},    {"gt", 2, 2},
    {"ge", 2, 2},     {"html", 0, -1},    {"js", 0, -1},      {"urlquery", 0, -1},
}};

// The comparison classes: values compare only within one class, except that
// signed and unsigned integers compare with each other.
enum class Basic { Nil, Bool, Int, Uint, Float, String, Other };

// Missing and Null fall into one class, so code that must tell them apart has to look at kind()
// itself. Lists, maps, records and times land in Other, which equal passes to equalComposite and
// less refuses.
Basic basicKind(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Missing:
    case Value::Kind::Null: return Basic::Nil;
    case Value::Kind::Bool: return Basic::Bool;
    case Value::Kind::Int: return Basic::Int;
    case Value::Kind::Uint: return Basic::Uint;
    case Value::Kind::Float: return Basic::Float;
    case Value::Kind::String: return Basic::String;
    default: return Basic::Other;
  }
}

// The first message is for two values of different classes, the second for a class without an
// order, such as Bool, and comes from less alone.
const char* const kBadComparison = "incompatible types for comparison";
const char* const kBadComparisonType = "invalid type for comparison";

// Beyond the basic kinds, values compare as the language the templates come
// from compares them: lists and maps are comparable only against nil, a record
// reached through a reference only with itself, and a plain record field by
// field when none of its fields is a list or map.
enum class Shape { Nil, Reference, List, Map, Record };

// Time has the shape of a plain record, so a time against a plain record is no shape clash;
// identical then answers false because the kinds differ.
Shape shapeOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::List: return Shape::List;
    case Value::Kind::Map: return Shape::Map;
    case Value::Kind::Record: return v.isReference() ? Shape::Reference : Shape::Record;
    case Value::Kind::Time: return Shape::Record;
    default: return Shape::Nil;
  }
}

// A nil list has kind List, yet it must equal nil, so both tests are needed wherever nil is
// compared.
bool isNilValue(const Value& v) { return v.isNil() || v.isNilList(); }

// Recursion goes through the fields of plain records and stops at a reference, which compares by
// identity whatever its fields hold.
bool comparable(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::List:
    case Value::Kind::Map: return false;
    case Value::Kind::Record:
      if (v.isReference()) return true;
      for (const Value& f : v.recordFields()) {
        if (!comparable(f)) return false;
      }
      return true;
    default: return true;
  }
}

// Equality of two comparable values of any kinds; different kinds differ.
bool identical(const Value& a, const Value& b) {
  // Nil is settled before the kinds are compared, so two nil values are equal even if one is
  // Missing and the other Null.
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  // Stricter than equal: inside records an Int 1 and a Uint 1 differ, because the signed and
  // unsigned rule applies to the top-level operands alone.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Bool: return a.asBool() == b.asBool();
    case Value::Kind::Int: return a.asInt() == b.asInt();
    case Value::Kind::Uint: return a.asUint() == b.asUint();
    case Value::Kind::Float: return a.asFloat() == b.asFloat();
    case Value::Kind::String: return a.asString() == b.asString();
    case Value::Kind::Time: return a.asTime() == b.asTime();
    case Value::Kind::Record: {
      if (a.isReference() || b.isReference()) return a.isReference() && b.isReference() && a.samePayload(b);
      if (a.recordType().name() != b.recordType().name()) return false;
      const auto& fa = a.recordFields();
      const auto& fb = b.recordFields();
      if (fa.size() != fb.size()) return false;
      for (size_t i = 0; i < fa.size(); ++i) {
        if (!identical(fa[i], fb[i])) return false;
      }
      return true;
    }
    default: return false;
  }
}

Result<bool> equalComposite(const Value& a, const Value& b) {
  Shape sa = shapeOf(a), sb = shapeOf(b);
  // Two different shapes are an error unless one side is nil, which may be compared with any
  // shape.
  if (sa != sb && sa != Shape::Nil && sb != Shape::Nil) {
    return Error::make(fmt::format("non-comparable types {} and {}", a.typeName(), b.typeName()));
  }
  // This must come before the comparable checks: a list against nil has an answer, while two
  // non-nil lists end in an error below.
  if (isNilValue(a) || isNilValue(b)) return isNilValue(a) && isNilValue(b);
  if (!comparable(a)) return Error::make(fmt::format("non-comparable type {}", a.typeName()));
  if (!comparable(b)) return Error::make(fmt::format("non-comparable type {}", b.typeName()));
  return identical(a, b);
}

Result<bool> equal(const Value& a, const Value& b) {
  Basic ka = basicKind(a), kb = basicKind(b);
  // Folding Nil into Other sends nil against nil, or nil against a list, to equalComposite instead
  // of treating them as different classes.
  if (ka == Basic::Nil) ka = Basic::Other;
  if (kb == Basic::Nil) kb = Basic::Other;
  if (ka != kb) {
    // The sign is tested before the cast, since -1 cast to uint64_t is 18446744073709551615 and
    // would equal that unsigned value.
    if (ka == Basic::Int && kb == Basic::Uint) return a.asInt() >= 0 && static_cast<uint64_t>(a.asInt()) == b.asUint();
    if (ka == Basic::Uint && kb == Basic::Int) return b.asInt() >= 0 && a.asUint() == static_cast<uint64_t>(b.asInt());
    // Nil against a basic value such as 3 is simply unequal; two non-nil values of different
    // classes are an error.
    if (!a.isNil() && !b.isNil()) return Error::make(kBadComparison);
    return false;
  }
  switch (ka) {
    case Basic::Bool: return a.asBool() == b.asBool();
    case Basic::Int: return a.asInt() == b.asInt();
    case Basic::Uint: return a.asUint() == b.asUint();
    case Basic::Float: return a.asFloat() == b.asFloat();
    case Basic::String: return a.asString() == b.asString();
    default: return equalComposite(a, b);
  }
}

Result<bool> less(const Value& a, const Value& b) {
  Basic ka = basicKind(a), kb = basicKind(b);
  if (ka == Basic::Nil || ka == Basic::Other || kb == Basic::Nil || kb == Basic::Other) {
    return Error::make(kBadComparisonType);
  }
  if (ka != kb) {
    // A negative signed value is below any unsigned one, so -1 < 0u holds without the cast. The
    // mirrored case needs a non-negative right side for the same reason.
    if (ka == Basic::Int && kb == Basic::Uint) return a.asInt() < 0 || static_cast<uint64_t>(a.asInt()) < b.asUint();
    if (ka == Basic::Uint && kb == Basic::Int) return b.asInt() >= 0 && a.asUint() < static_cast<uint64_t>(b.asInt());
    return Error::make(kBadComparison);
  }
  switch (ka) {
    case Basic::Int: return a.asInt() < b.asInt();
    case Basic::Uint: return a.asUint() < b.asUint();
    case Basic::Float: return a.asFloat() < b.asFloat();
    case Basic::String: return a.asString() < b.asString();
    default: return Error::make(kBadComparisonType);
  }
}

Result<Value> eq(std::span<const Value> args) {
  if (args.size() < 2) return Error::make("missing argument for comparison");
  // The first argument is compared with the others from left to right, stopping at the first match
  // or error. With 1, 2, 1, "a" the third argument matches and "a" is not looked at; with 1, "a",
  // 1 the result is an error.
  for (size_t i = 1; i < args.size(); ++i) {
    auto r = equal(args[0], args[i]);
    if (!r) return r.error();
    if (*r) return Value(true);
  }
  return Value(false);
}

Result<Value> lessOrEqual(const Value& a, const Value& b) {
  // Testing the Result itself asks whether less failed; dereferencing it gives the answer. Once
  // less has accepted the operands, equal stays within the basic classes.
  auto lt = less(a, b);
  if (!lt) return lt.error();
  if (*lt) return Value(true);
  auto e = equal(a, b);
  if (!e) return e.error();
  return Value(*e);
}

Result<Value> length(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Missing:
    case Value::Kind::Null: return Error::make("len of nil pointer");
    // Strings are measured in bytes, so a two-byte UTF-8 character counts as 2, matching the byte
    // offsets that index and slice use.
    case Value::Kind::String: return Value(static_cast<int64_t>(v.asString().size()));
    case Value::Kind::List: return Value(static_cast<int64_t>(v.asList().size()));
    case Value::Kind::Map: return Value(static_cast<int64_t>(v.asMap().size()));
    default: return Error::make(fmt::format("len of type {}", v.typeName()));
  }
}

// An integer index within [0, limit) (or [0, limit] when `inclusive`).
Result<size_t> indexArg(const Value& index, size_t limit, bool inclusive) {
  int64_t x;
  if (index.kind() == Value::Kind::Int) {
    x = index.asInt();
  } else if (index.kind() == Value::Kind::Uint) {
    // Rejected before the cast, as a larger value does not fit int64_t and could turn negative.
    if (index.asUint() > static_cast<uint64_t>(INT64_MAX)) return Error::make(fmt::format("index out of range: {}", index.asUint()));
    x = static_cast<int64_t>(index.asUint());
  } else if (index.isNil()) {
    return Error::make("cannot index slice/array with nil");
  } else {
    return Error::make(fmt::format("cannot index slice/array with type {}", index.typeName()));
  }
  // With limit 3, index 3 fails for element access but passes when inclusive, where it marks the
  // end of a slice. The negative test comes first so that the casts see non-negative numbers.
  if (x < 0 || static_cast<uint64_t>(x) > limit || (!inclusive && static_cast<uint64_t>(x) == limit)) {
    return Error::make(fmt::format("index out of range: {}", x));
  }
  return static_cast<size_t>(x);
}

// Each further argument indexes into the result of the one before, so a list inside a map takes a
// key and then a position. With no index the item itself comes back.
Result<Value> index(std::span<const Value> args) {
  Value item = args[0];
  if (item.isMissing()) return Error::make("index of untyped nil");
  for (size_t i = 1; i < args.size(); ++i) {
    const Value& idx = args[i];
    switch (item.kind()) {
      case Value::Kind::Missing:
      case Value::Kind::Null: return Error::make("index of nil pointer");
      case Value::Kind::String: {
        auto x = indexArg(idx, item.asString().size(), false);
        if (!x) return x.error();
        item = Value::byte(static_cast<uint8_t>(item.asString()[*x]));
        break;
      }
      case Value::Kind::List: {
        auto x = indexArg(idx, item.asList().size(), false);
        if (!x) return x.error();
        // The element belongs to the list held by item, so it is copied into a temporary before
        // item is overwritten.
        item = Value(item.asList()[*x]);
        break;
      }
      case Value::Kind::Map: {
        if (idx.kind() != Value::Kind::String) {
          return Error::make(fmt::format("value has type {}; should be string", idx.typeName()));
        }
        const Value* found = item.field(idx.asString());
        // An absent key is no error by itself, but a further index on the missing value fails in
        // the next round.
        item = found ? *found : Value::missing();
        break;
      }
      default: return Error::make(fmt::format("can't index item of type {}", item.typeName()));
    }
  }
  return item;
}

Result<Value> slice(std::span<const Value> args) {
  const Value& item = args[0];
  size_t n = args.size() - 1;
  if (item.isMissing()) return Error::make("slice of untyped nil");
  // This bound also protects the three-element idx array filled below.
  if (n > 3) return Error::make(fmt::format("too many slice indexes: {}", n));
  size_t cap;
  if (item.kind() == Value::Kind::String) {
    if (n == 3) return Error::make("cannot 3-index slice a string");
    cap = item.asString().size();
  } else if (item.kind() == Value::Kind::List) {
    cap = item.asList().size();
  } else {
    return Error::make(fmt::format("can't slice item of type {}", item.typeName()));
  }
  // Defaults cover the whole item, and given indexes replace them from the left. For "hello" with
  // 1 and 3, idx becomes {1, 3, 5} and the result is the 2 bytes from offset 1, "el".
  size_t idx[3] = {0, cap, cap};
  for (size_t i = 0; i < n; ++i) {
    auto x = indexArg(args[i + 1], cap, true);
    if (!x) return x.error();
    idx[i] = *x;
  }
  if (idx[0] > idx[1]) return Error::make(fmt::format("invalid slice index: {} > {}", idx[0], idx[1]));
  // The third index is validated but does not change the result, which runs from idx[0] up to
  // idx[1].
  if (n == 3 && idx[1] > idx[2]) return Error::make(fmt::format("invalid slice index: {} > {}", idx[1], idx[2]));
  if (item.kind() == Value::Kind::String) return Value(item.asString().substr(idx[0], idx[1] - idx[0]));
  const auto& list = item.asList();
  return Value::list(Value::List(list.begin() + static_cast<ptrdiff_t>(idx[0]),
                                 list.begin() + static_cast<ptrdiff_t>(idx[1])));
}

// The text the escapers work on: a lone string as it is, otherwise the print
// form of all arguments with a missing value spelled out.
std::string escaperText(std::span<const Value> args) {
  if (args.size() == 1 && args[0].kind() == Value::Kind::String) return args[0].asString();
  // Copied because args is read-only. A lone missing value also takes this path, so html yields
  // "&lt;no value&gt;" for it.
  std::vector<Value> shown(args.begin(), args.end());
  for (auto& v : shown) {
    if (v.isMissing()) v = Value("<no value>");
  }
  return sprint(shown);
}

}  // namespace

int find(std::string_view name) {
  for (int i = 0; i < kCount; ++i) {
    if (name == kInfo[static_cast<size_t>(i)].name) return i;
  }
  return -1;
}

// Has no range check: id must lie in 0 to kCount - 1, so a -1 from find has to be handled before
// calling this.
const Info& info(int id) { return kInfo[static_cast<size_t>(id)]; }

std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Working byte by byte keeps UTF-8 intact, because the replaced characters are ASCII and do not
  // occur inside multi-byte sequences. One pass also means the & of an entity just written is not
  // escaped again.
  for (char c : s) {
    switch (c) {
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out += c;
    }
  }
  return out;
}

std::string jsEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // The unsigned cast keeps bytes from 0x80 up from turning negative where char is signed, which
    // would send them into the ASCII branch.
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '<': out += "\\u003C"; break;
        case '>': out += "\\u003E"; break;
        case '&': out += "\\u0026"; break;
        case '=': out += "\\u003D"; break;
        default:
          if (c < ' ') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Invalid bytes and printable characters are copied unchanged. The loop advances by len, so it
    // depends on decode returning at least 1 here.
    auto [r, len] = utf8::decode(s.substr(i));
    if (r == utf8::kInvalid || isPrintable(r)) out.append(s.substr(i, len));
    else out += fmt::format("\\u{:04X}", static_cast<unsigned>(r));
    i += len;
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      // A literal plus sign takes the branch below and becomes %2B, so it stays distinct from an
      // encoded space. Other bytes are encoded singly: 0xC3 0xA9 gives %C3%A9.
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The args[0] and args[1] accesses rely on the counts in kInfo having been enforced. The and and
// or ids end in the default error.
Result<Value> call(int id, std::span<const Value> args, size_t limit) {
  switch (id) {
    case kNot: return Value(!args[0].truth());
    case kLen: return length(args[0]);
    case kIndex: return index(args);
    case kSlice: return slice(args);
    case kPrint: return Value(sprint(args, limit));
    case kPrintln: return Value(sprintln(args, limit));
    case kPrintf:
      if (args[0].kind() != Value::Kind::String) {
        return Error::make(fmt::format("wrong type for value; expected string; got {}", args[0].typeName()));
      }
      return Value(sprintf(args[0].asString(), args.subspan(1), limit));
    case kEq: return eq(args);
    case kNe: {
      auto r = equal(args[0], args[1]);
      if (!r) return r.error();
      return Value(!*r);
    }
    case kLt: {
      auto r = less(args[0], args[1]);
      if (!r) return r.error();
      return Value(*r);
    }
    case kLe: return lessOrEqual(args[0], args[1]);
    // Greater-than is the negation of lessOrEqual: for 3 and 2 that gives false, so the result is
    // true. lessOrEqual wraps its answer in a Value, hence asBool(), while less yields a plain
    // bool.
    case kGt: {
      auto r = lessOrEqual(args[0], args[1]);
      if (!r) return r.error();
      return Value(!r->asBool());
    }
    case kGe: {
      auto r = less(args[0], args[1]);
      if (!r) return r.error();
      return Value(!*r);
    }
    case kHtml: return Value(htmlEscape(escaperText(args)));
    case kJs: return Value(jsEscape(escaperText(args)));
    case kUrlquery: return Value(queryEscape(escaperText(args)));
    default: return Error::make("not a callable built-in");
  }
}

}  // namespace qv::tmpl::builtins
