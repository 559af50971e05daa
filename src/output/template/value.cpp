/*
 * Builds and reads the values that templates work on, and converts them to and from JSON. A value
 * pairs a kind with either an inline number or a type-erased shared payload, and an accessor picks
 * the cast for that payload from the kind. Maps are sorted when built because field lookup
 * searches them by halves. Records pair a type, which holds names and JSON rules, with a field
 * list in the same index order. Lazy records make a field when it is first read, while listing or
 * serializing the record makes them all.
 */
#include "output/template/value.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::tmpl {
namespace {

struct RecordData {
  RecordTypePtr type;
  // Mutable because the payload is held as const, yet a lazy record fills its slots while being
  // read. The list never changes size after construction, so references into it stay good while
  // the payload lives.
  mutable Value::List fields;
  // Lazy records only: the maker of the fields and which ones are made so far.
  Value::FieldFill fill;
  // Bit i is set once fields[i] has been made, which limits lazy records to 64 fields.
  mutable uint64_t made = 0;

  const Value& at(size_t i) const {
    // Without a `fill` the slots are already final and the bits are ignored.
    if (fill && !(made >> i & 1)) {
      fields[i] = fill(i);
      // Marked only after `fill` returned: if it throws, the next read tries the same field again.
      made |= uint64_t{1} << i;
    }
    return fields[i];
  }
  const Value::List& all() const {
    if (fill) {
      for (size_t i = 0; i < fields.size(); ++i) at(i);
    }
    return fields;
  }
};

// Accessors return references, so a value of the wrong kind needs an empty object that outlives
// the call.
const std::string kEmptyString;
const Value::List kEmptyList;
const std::vector<Value::Entry> kEmptyMap;

}  // namespace

// The fields keep their declared order and byName_ holds their indices ordered by name. Fields
// {Name, Age} give byName_ = {1, 0}, so find("Age") returns 1, the index into the record's field
// list.
std::shared_ptr<const RecordType> RecordType::make(std::string typeName, std::vector<Field> fields) {
  auto t = std::make_shared<RecordType>();
  t->name_ = std::move(typeName);
  t->fields_ = std::move(fields);
  t->byName_.resize(t->fields_.size());
  for (uint32_t i = 0; i < t->byName_.size(); ++i) t->byName_[i] = i;
  // Stable, so of two fields with the same name find() gives the one declared first.
  std::stable_sort(t->byName_.begin(), t->byName_.end(),
                   [&](uint32_t a, uint32_t b) { return t->fields_[a].name < t->fields_[b].name; });
  return t;
}

std::optional<size_t> RecordType::find(std::string_view fieldName) const {
  auto it = std::lower_bound(byName_.begin(), byName_.end(), fieldName,
                             [&](uint32_t i, std::string_view n) { return fields_[i].name < n; });
  // The search stops at the first name not less than the wanted one, which may be a different
  // name.
  if (it == byName_.end() || fields_[*it].name != fieldName) return std::nullopt;
  return *it;
}

Value::Value(std::string s) : kind_(Kind::String), p_(std::make_shared<const std::string>(std::move(s))) {}

Value::Value(const Timestamp& t) : kind_(Kind::Time) {
  if (t.isZero) {
    // The lowest int64 marks the zero time; asTime() tests for the same number before reading
    // seconds, nanoseconds and offset.
    u_.i = std::numeric_limits<int64_t>::min();
  } else {
    u_.i = t.unixSeconds;
    nanos_ = t.nanos;
    offset_ = t.offsetSeconds;
  }
}

Value Value::missing() {
  Value v;
  v.kind_ = Kind::Missing;
  return v;
}

Value Value::month(int m) {
  Value v(m);
  v.sub_ = Sub::Month;
  return v;
}

Value Value::weekday(int d) {
  Value v(d);
  v.sub_ = Sub::Weekday;
  return v;
}

Value Value::byte(uint8_t b) {
  Value v(uint64_t{b});
  v.sub_ = Sub::Byte;
  return v;
}

// Marks the by-value copy only; the payload stays shared with the caller's record. Other kinds
// come back unchanged.
Value Value::reference(Value record) {
  if (record.kind_ == Kind::Record) record.sub_ = Sub::Reference;
  return record;
}

Value Value::dereferenced() const {
  Value v = *this;
  if (v.isReference()) v.sub_ = Sub::None;
  return v;
}

Value Value::nilReference() {
  Value v;
  v.sub_ = Sub::Reference;
  return v;
}

Value Value::list(List items) {
  Value v;
  v.kind_ = Kind::List;
  v.p_ = std::make_shared<const List>(std::move(items));
  return v;
}

// Still of kind List, so it reads as empty and is false in conditions; the mark makes toJson()
// write null instead of [].
Value Value::nilList() {
  Value v = list({});
  v.sub_ = Sub::NilList;
  return v;
}

Value Value::map(std::vector<Entry> entries) {
  // Equal keys must keep their input order for the step below to find the last one: a=1, b=2, a=3
  // sorts to a=1, a=3, b=2 and ends as a=3, b=2.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  // Keep the last of equal keys.
  std::vector<Entry> unique;
  unique.reserve(entries.size());
  for (auto& e : entries) {
    if (!unique.empty() && unique.back().first == e.first) unique.back() = std::move(e);
    else unique.push_back(std::move(e));
  }
  Value v;
  v.kind_ = Kind::Map;
  v.p_ = std::make_shared<const std::vector<Entry>>(std::move(unique));
  return v;
}

Value Value::record(RecordTypePtr type, List fields) {
  // Gives the list one slot per declared field: missing ones become default values, surplus ones
  // are dropped. Must come before `type` is moved away.
  fields.resize(type->fields().size());
  Value v;
  v.kind_ = Kind::Record;
  v.p_ = std::make_shared<const RecordData>(RecordData{std::move(type), std::move(fields), {}, 0});
  return v;
}

Value Value::lazyRecord(RecordTypePtr type, FieldFill fill) {
  const size_t n = type->fields().size();
  if (n > 64) {  // more than the bit set tracks: make them all now
    List fields;
    fields.reserve(n);
    for (size_t i = 0; i < n; ++i) fields.push_back(fill(i));
    return record(std::move(type), std::move(fields));
  }
  Value v;
  v.kind_ = Kind::Record;
  // The slots start as default values and no field is made yet.
  v.p_ = std::make_shared<const RecordData>(RecordData{std::move(type), List(n), std::move(fill), 0});
  return v;
}

Value Value::fromJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::boolean:
      return Value(j.get<bool>());
    case Json::value_t::number_integer:
      return Value(j.get<int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = j.get<uint64_t>();
      // Unsigned numbers that fit become Int, so a number has the same kind whichever way the JSON
      // holds it. 9223372036854775807 becomes Int, 9223372036854775808 stays Uint.
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Value(static_cast<int64_t>(u));
      return Value(u);
    }
    case Json::value_t::number_float:
      return Value(j.get<double>());
    case Json::value_t::string:
      return Value(j.get_ref<const std::string&>());
    case Json::value_t::array: {
      List items;
      items.reserve(j.size());
      for (const auto& e : j) items.push_back(fromJson(e));
      return list(std::move(items));
    }
    case Json::value_t::object: {
      std::vector<Entry> entries;
      entries.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) entries.emplace_back(it.key(), fromJson(it.value()));
      return map(std::move(entries));
    }
    default:
      return Value();
  }
}

const std::string& Value::asString() const {
  return kind_ == Kind::String ? *static_cast<const std::string*>(p_.get()) : kEmptyString;
}

Timestamp Value::asTime() const {
  if (kind_ != Kind::Time || u_.i == std::numeric_limits<int64_t>::min()) return Timestamp{};
  return Timestamp::fromUnix(u_.i, nanos_, offset_);
}

const Value::List& Value::asList() const {
  return kind_ == Kind::List ? *static_cast<const List*>(p_.get()) : kEmptyList;
}

const std::vector<Value::Entry>& Value::asMap() const {
  return kind_ == Kind::Map ? *static_cast<const std::vector<Entry>*>(p_.get()) : kEmptyMap;
}

// Only for records: the kind is not checked before the cast.
const RecordType& Value::recordType() const {
  return *static_cast<const RecordData*>(p_.get())->type;
}

const Value::List& Value::recordFields() const {
  return kind_ == Kind::Record ? static_cast<const RecordData*>(p_.get())->all() : kEmptyList;
}

// nullptr means there is no such key or field, as opposed to a pointer to a null value. The
// pointer leads into the shared payload and lasts as long as some value holds it. In a lazy record
// only the named field is made.
const Value* Value::field(std::string_view name) const {
  if (kind_ == Kind::Map) {
    const auto& m = asMap();
    auto it = std::lower_bound(m.begin(), m.end(), name, [](const Entry& e, std::string_view n) { return e.first < n; });
    if (it != m.end() && it->first == name) return &it->second;
    return nullptr;
  }
  if (kind_ == Kind::Record) {
    auto idx = recordType().find(name);
    if (idx) return &static_cast<const RecordData*>(p_.get())->at(*idx);
  }
  return nullptr;
}

bool Value::truth() const {
  switch (kind_) {
    case Kind::Missing:
    case Kind::Null: return false;
    case Kind::Bool: return u_.b;
    case Kind::Int: return u_.i != 0;
    case Kind::Uint: return u_.u != 0;
    // NaN compares unequal to 0 and so counts as true.
    case Kind::Float: return u_.f != 0;
    case Kind::String: return !asString().empty();
    case Kind::List: return !asList().empty();
    case Kind::Map: return !asMap().empty();
    case Kind::Time:
    // Times and records are true whatever they hold, the zero time included.
    case Kind::Record: return true;
  }
  return false;
}

std::string Value::typeName() const {
  switch (kind_) {
    case Kind::Missing:
    case Kind::Null: return "nil";
    case Kind::Bool: return "bool";
    case Kind::Int: return isMonth() ? "time.Month" : isWeekday() ? "time.Weekday" : "int";
    case Kind::Uint: return isByte() ? "uint8" : "uint";
    case Kind::Float: return "float64";
    case Kind::String: return "string";
    case Kind::Time: return "time";
    case Kind::List: return "list";
    case Kind::Map: return "map";
    case Kind::Record: return recordType().name().empty() ? "record" : recordType().name();
  }
  return "nil";
}

std::string Value::goTypeName() const {
  switch (kind_) {
    case Kind::Missing:
    case Kind::Null: return "<nil>";
    case Kind::Uint: return isByte() ? "uint8" : "uint64";
    case Kind::Time: return "time.Time";
    case Kind::List: return "[]interface {}";
    case Kind::Map: return "map[string]interface {}";
    case Kind::Record: return (isReference() ? "*" : "") + typeName();
    default: return typeName();
  }
}

namespace {

// Decides what omitEmpty drops: null, false, 0, "" and empty lists or maps. A zero time is kept
// and appears as null.
bool jsonEmpty(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Time:
    case Value::Kind::Record: return false;
    default: return !v.truth();
  }
}

Json timeJson(const Value& v) {
  Timestamp t = v.asTime();
  if (t.isZero) return Json(nullptr);
  // Fractions of a second are cleared before formatting.
  t.nanos = 0;
  return Json(t.rfc3339());
}

}  // namespace

// Recurses through lists, maps and records; the first error ends the whole conversion and the
// partly built result is discarded.
Result<Json> toJson(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Missing:
    case Value::Kind::Null: return Json(nullptr);
    case Value::Kind::Bool: return Json(v.asBool());
    case Value::Kind::Int: return Json(v.asInt());
    case Value::Kind::Uint: return Json(v.asUint());
    case Value::Kind::Float:
      // JSON has no notation for NaN or the infinities.
      if (!std::isfinite(v.asFloat())) {
        return Error::make(fmt::format("json: unsupported value: {}", toText(v)));
      }
      return Json(v.asFloat());
    case Value::Kind::String: return Json(v.asString());
    case Value::Kind::Time: return timeJson(v);
    case Value::Kind::List: {
      if (v.isNilList()) return Json(nullptr);
      Json arr = Json::array();
      for (const auto& e : v.asList()) {
        auto j = toJson(e);
        if (!j) return j.error();
        arr.push_back(std::move(*j));
      }
      return arr;
    }
    case Value::Kind::Map: {
      Json obj = Json::object();
      for (const auto& [k, e] : v.asMap()) {
        auto j = toJson(e);
        if (!j) return j.error();
        obj[k] = std::move(*j);
      }
      return obj;
    }
    case Value::Kind::Record: {
      Json obj = Json::object();
      const auto& type = v.recordType();
      // Makes every field of a lazy record, even those skipped below.
      const auto& fields = v.recordFields();
      for (size_t i = 0; i < fields.size(); ++i) {
        const auto& f = type.fields()[i];
        if (f.jsonKey == "-" || (f.omitEmpty && jsonEmpty(fields[i]))) continue;
        auto j = toJson(fields[i]);
        if (!j) return j.error();
        // Without a JSON key the field's own name is used. When two fields share a key, the later
        // one replaces the earlier.
        obj[f.jsonKey.empty() ? f.name : f.jsonKey] = std::move(*j);
      }
      return obj;
    }
  }
  return Json(nullptr);
}

}  // namespace qv::tmpl
