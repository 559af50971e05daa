/*
 * Binds command-line flags to variables owned by the caller and converts their text into typed
 * values. The add functions of FlagSet create a Flag, point it at its target and store the default
 * there at once; Flag::set later parses a given value and writes it through the same pointer.
 * Targets therefore have to outlive any use of set. Bad input comes back as an error that names
 * the flag, and the parsing helpers keep no state of their own.
 */
#include "cli/flag.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace qv::cli {
namespace {

// Text form of a list default, such as [a,b], or [] when empty. Elements are not quoted, so
// {"a,b"} and {"a", "b"} look the same; don't parse it back.
std::string listText(const std::vector<std::string>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += v[i];
  }
  return s + "]";
}

// Accepts exactly these spellings; "yes", "tRUE" and empty text are errors.
Result<bool> parseBool(std::string_view v) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
    if (v == t) return true;
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
    if (v == f) return false;
  return Error::make("not a valid boolean (use true or false)");
}

Result<int> parseInt(std::string_view v) {
  int64_t n = 0;
  // The int limits are passed as the range, so the cast on success cannot lose anything.
  switch (parseInteger(v, INT_MIN, INT_MAX, n)) {
    case IntParse::Ok: return static_cast<int>(n);
    case IntParse::OutOfRange: return Error::make("value out of range");
    case IntParse::Invalid: break;
  }
  return Error::make("not a valid integer");
}

}  // namespace

// Accepts an optional sign followed by decimal digits, and writes `out` only on Ok. Malformed text
// is Invalid, while a well-formed number that doesn't fit is OutOfRange: "-" is the former,
// "99999999999999999999" the latter.
IntParse parseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Checking the digits first means a from_chars failure below can only be overflow. It also
  // refuses blanks and a second sign, as in "+-5".
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return IntParse::Invalid;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return IntParse::OutOfRange;
  // The negative side reaches one further than the positive: 2^63 is allowed after a minus, but
  // only 2^63 - 1 without one.
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
  if (negative ? magnitude > kMinMagnitude : magnitude > static_cast<uint64_t>(INT64_MAX)) return IntParse::OutOfRange;
  // Negates in unsigned arithmetic, which wraps by definition. For the lowest value the magnitude
  // is 2^63, which as a signed number could not be negated without overflow.
  int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return IntParse::OutOfRange;
  out = value;
  return IntParse::Ok;
}

std::string_view Flag::typeName() const {
  switch (type_) {
    case FlagType::String: return "string";
    case FlagType::Bool: return "bool";
    case FlagType::Int: return "int";
    case FlagType::StringSlice: return "stringSlice";
    case FlagType::StringArray: return "stringArray";
  }
  return "string";
}

// Empty for a bool, which needs no value word. A string array keeps its type name, unlike a slice.
std::string_view Flag::valueWord() const {
  switch (type_) {
    case FlagType::Bool: return "";
    case FlagType::StringSlice: return "strings";
    default: return typeName();
  }
}

// Keeps one entry per key: a second call replaces the values and leaves the entry in its place.
void Flag::setAnnotation(std::string_view key, std::vector<std::string> values) {
  for (auto& [k, v] : annotations_) {
    if (k == key) {
      v = std::move(values);
      return;
    }
  }
  annotations_.emplace_back(std::string(key), std::move(values));
}

// Null means the key was never set, which differs from an empty list. The pointer leads into this
// flag's storage, and adding another key may invalidate it.
const std::vector<std::string>* Flag::annotation(std::string_view key) const {
  for (const auto& [k, v] : annotations_)
    if (k == key) return &v;
  return nullptr;
}

std::string Flag::displayName() const {
  if (shorthand_) return fmt::format("-{}, --{}", shorthand_, name_);
  return "--" + name_;
}

// Parses before it stores, so a refused value leaves the target, the changed mark and the record
// of given values as they were.
Status Flag::set(std::string_view value) {
  auto fail = [&](const Error& why) {
    return Error::make(fmt::format("invalid argument \"{}\" for \"{}\" flag: {}", value, displayName(), why.message()));
  };
  switch (type_) {
    case FlagType::String:
      *str_ = std::string(value);
      break;
    case FlagType::Bool: {
      auto b = parseBool(value);
      if (!b) return fail(b.error());
      *bool_ = *b;
      break;
    }
    case FlagType::Int: {
      auto n = parseInt(value);
      if (!n) return fail(n.error());
      *int_ = *n;
      break;
    }
    // With default {"x"}, giving "a,b" and then "c" leaves a, b, c. An empty first value clears
    // the default and adds nothing.
    case FlagType::StringSlice: {
      auto parts = splitCommaValues(value);
      if (!parts) return fail(parts.error());
      // The first value given replaces the default; later ones accumulate.
      if (!changed_) list_->clear();
      list_->insert(list_->end(), parts->begin(), parts->end());
      break;
    }
    // The whole value is one element: "a,b" is not split.
    case FlagType::StringArray:
      if (!changed_) list_->clear();
      list_->emplace_back(value);
      break;
  }
  // Records the text as given, not the parsed value, and only when a record is attached.
  if (given_) given_->push_back(GivenValue{name_, std::string(value)});
  // Has to follow the switch, where the list cases read the old mark to recognise the first value.
  changed_ = true;
  return {};
}

// The reference survives later additions, because the vector holds pointers and growing it doesn't
// move the flags. Names are not checked for duplicates; lookup finds the one added first.
Flag& FlagSet::add(std::unique_ptr<Flag> f) {
  flags_.push_back(std::move(f));
  return *flags_.back();
}

Flag& FlagSet::addString(std::string* target, std::string name, char shorthand, std::string def, std::string usage) {
  auto f = std::make_unique<Flag>(std::move(name), shorthand, FlagType::String, std::move(usage));
  f->str_ = target;
  // Copied before `def` is moved into the target on the next line.
  f->defaultText_ = def;
  *target = std::move(def);
  return add(std::move(f));
}

Flag& FlagSet::addBool(bool* target, std::string name, char shorthand, bool def, std::string usage) {
  auto f = std::make_unique<Flag>(std::move(name), shorthand, FlagType::Bool, std::move(usage));
  f->bool_ = target;
  f->defaultText_ = def ? "true" : "false";
  *target = def;
  return add(std::move(f));
}

Flag& FlagSet::addInt(int* target, std::string name, char shorthand, int def, std::string usage) {
  auto f = std::make_unique<Flag>(std::move(name), shorthand, FlagType::Int, std::move(usage));
  f->int_ = target;
  f->defaultText_ = std::to_string(def);
  *target = def;
  return add(std::move(f));
}

Flag& FlagSet::addStringSlice(std::vector<std::string>* target, std::string name, char shorthand,
                              std::vector<std::string> def, std::string usage) {
  auto f = std::make_unique<Flag>(std::move(name), shorthand, FlagType::StringSlice, std::move(usage));
  f->list_ = target;
  // Has to read `def` before the move below empties it.
  f->defaultText_ = listText(def);
  *target = std::move(def);
  return add(std::move(f));
}

// Differs from addStringSlice in the type alone, which is what makes set keep commas.
Flag& FlagSet::addStringArray(std::vector<std::string>* target, std::string name, char shorthand,
                              std::vector<std::string> def, std::string usage) {
  auto f = std::make_unique<Flag>(std::move(name), shorthand, FlagType::StringArray, std::move(usage));
  f->list_ = target;
  f->defaultText_ = listText(def);
  *target = std::move(def);
  return add(std::move(f));
}

Flag* FlagSet::lookup(std::string_view name) const {
  for (const auto& f : flags_)
    if (f->name() == name) return f.get();
  return nullptr;
}

// `c` should be a real letter: a flag without a shorthand holds a zero character, which would
// match a zero `c`.
Flag* FlagSet::lookupShorthand(char c) const {
  for (const auto& f : flags_)
    if (f->shorthand() == c) return f.get();
  return nullptr;
}

// Sorts a separate list of pointers; the set itself keeps the order of adding.
std::vector<Flag*> FlagSet::sorted() const {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  for (const auto& f : flags_) out.push_back(f.get());
  std::sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  return out;
}

// Splits at commas, with double quotes protecting a field: a,"b,c",d gives a then b,c then d.
// Empty text gives no fields at all, whereas a lone comma gives two empty ones.
Result<std::vector<std::string>> splitCommaValues(std::string_view value) {
  std::vector<std::string> out;
  if (value.empty()) return out;
  std::string field;
  size_t i = 0;
  for (;;) {
    field.clear();
    // A quote is special only as a field's first character; in a"b it is ordinary text.
    if (i < value.size() && value[i] == '"') {
      ++i;
      for (;;) {
        if (i >= value.size()) return Error::make("unterminated quoted value");
        if (value[i] == '"') {
          // A doubled quote stands for one quote, so "x""y" yields x"y; a single one closes the
          // field.
          if (i + 1 < value.size() && value[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += value[i++];
      }
      // Only a comma or the end may follow the closing quote, so "a"b is refused.
      if (i < value.size() && value[i] != ',') return Error::make("extraneous text after quoted value");
    } else {
      size_t end = value.find(',', i);
      if (end == std::string_view::npos) end = value.size();
      field.assign(value.substr(i, end - i));
      i = end;
    }
    out.push_back(field);
    if (i >= value.size()) break;
    ++i;  // the comma
    // A comma at the very end still opens a field: "a," gives a and an empty string.
    if (i == value.size()) {
      out.emplace_back();
      break;
    }
  }
  return out;
}

}  // namespace qv::cli
