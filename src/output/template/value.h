#pragma once
// The data a template sees. Values are immutable and cheap to copy: strings,
// lists, maps and records share their payload, so one record list can be
// handed to many templates without copying.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "core/timestamp.h"

namespace qv::tmpl {

class Value;

// The shared description of a record kind: its type name and fields. Build it
// once and reuse it for every record of that kind.
class RecordType {
 public:
  struct Field {
    std::string name;       // the name templates use (.Title)
    std::string jsonKey;    // the key the json function writes; empty: the name; "-": left out
    bool omitEmpty = false; // left out of JSON when empty
  };

  static std::shared_ptr<const RecordType> make(std::string typeName, std::vector<Field> fields);

  const std::string& name() const { return name_; }
  const std::vector<Field>& fields() const { return fields_; }
  std::optional<size_t> find(std::string_view fieldName) const;

 private:
  std::string name_;
  std::vector<Field> fields_;
  std::vector<uint32_t> byName_;  // field indexes sorted by name
};
using RecordTypePtr = std::shared_ptr<const RecordType>;

class Value {
 public:
  // Missing is what a lookup of an absent map key yields: it prints "<no value>".
  enum class Kind : uint8_t { Missing, Null, Bool, Int, Uint, Float, String, Time, List, Map, Record };
  using List = std::vector<Value>;
  using Entry = std::pair<std::string, Value>;

  Value() = default;  // null
  Value(std::nullptr_t) {}  // NOLINT: implicit by design
  Value(bool b) : kind_(Kind::Bool) { u_.b = b; }  // NOLINT
  Value(int v) : Value(static_cast<int64_t>(v)) {}  // NOLINT
  Value(int64_t v) : kind_(Kind::Int) { u_.i = v; }  // NOLINT
  Value(uint64_t v) : kind_(Kind::Uint) { u_.u = v; }  // NOLINT
  Value(double v) : kind_(Kind::Float) { u_.f = v; }  // NOLINT
  Value(std::string s);  // NOLINT
  Value(std::string_view s) : Value(std::string(s)) {}  // NOLINT
  Value(const char* s) : Value(std::string(s)) {}  // NOLINT
  Value(const Timestamp& t);  // NOLINT

  static Value missing();
  // Integers that print by name, as time's month and weekday do ("March", "Tuesday").
  static Value month(int m);
  static Value weekday(int d);
  // One byte of a string, as index gives it.
  static Value byte(uint8_t b);
  static Value list(List items);
  // A list that never arrived: empty for range, len and index, but JSON null.
  static Value nilList();
  // Keys are kept sorted; a repeated key keeps its last value.
  static Value map(std::vector<Entry> entries);
  // `fields` holds one value per field of `type`, in its order.
  static Value record(RecordTypePtr type, List fields);
  // A record whose field i is made by fill(i) when first read, so fields a
  // template never touches cost nothing. Whatever `fill` reads must outlive
  // the value and its copies, and such a value must stay on one thread.
  using FieldFill = std::function<Value(size_t index)>;
  static Value lazyRecord(RecordTypePtr type, FieldFill fill);
  // The same record reached through a reference: equal only to itself.
  static Value reference(Value record);
  // A reference to nothing: null, but ranging over it is an error.
  static Value nilReference();
  // The record a reference leads to (a reference to nothing stays as it is);
  // any other value unchanged.
  Value dereferenced() const;
  // JSON objects become maps, arrays lists; integers that fit become Int.
  static Value fromJson(const Json& j);

  Kind kind() const { return kind_; }
  bool isMissing() const { return kind_ == Kind::Missing; }
  bool isNull() const { return kind_ == Kind::Null; }
  // Null or missing.
  bool isNil() const { return kind_ == Kind::Null || kind_ == Kind::Missing; }
  bool isInt() const { return kind_ == Kind::Int || kind_ == Kind::Uint; }
  bool isNilList() const { return kind_ == Kind::List && sub_ == Sub::NilList; }
  bool isReference() const { return kind_ == Kind::Record && sub_ == Sub::Reference; }
  bool isNilReference() const { return kind_ == Kind::Null && sub_ == Sub::Reference; }
  bool isMonth() const { return kind_ == Kind::Int && sub_ == Sub::Month; }
  bool isWeekday() const { return kind_ == Kind::Int && sub_ == Sub::Weekday; }
  bool isByte() const { return kind_ == Kind::Uint && sub_ == Sub::Byte; }
  // Whether two values share one payload (the same reference record).
  bool samePayload(const Value& o) const { return p_ == o.p_; }

  bool asBool() const { return u_.b; }
  int64_t asInt() const { return u_.i; }
  uint64_t asUint() const { return u_.u; }
  double asFloat() const { return u_.f; }
  const std::string& asString() const;
  Timestamp asTime() const;
  const List& asList() const;
  const std::vector<Entry>& asMap() const;
  const RecordType& recordType() const;
  const List& recordFields() const;

  // Map entry or record field; nullptr when absent or not a map/record.
  const Value* field(std::string_view name) const;
  // Template truth: false, zero, empty, null and missing are false; records and times are true.
  bool truth() const;
  // A short name of the value's type for messages: "string", "int", "list", the record's type name...
  std::string typeName() const;
  // The type as printf's %T shows it: "int", "string", "time.Time", "[]interface {}"...
  std::string goTypeName() const;

 private:
  enum class Sub : uint8_t { None, NilList, Reference, Month, Weekday, Byte };
  Kind kind_ = Kind::Null;
  Sub sub_ = Sub::None;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
  } u_{};
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
  std::shared_ptr<const void> p_;  // string, list, map or record payload
};

// The general text form, as a template prints a value: lists as [a b], maps
// as map[k:v], records as {v1 v2}, null as <nil>, missing as <no value>.
std::string toText(const Value& v);
void appendText(std::string& out, const Value& v);
// JSON form of a value. Times are RFC 3339 text at whole seconds and the zero
// time is null, as the records write them. Fails on NaN or infinity.
Result<Json> toJson(const Value& v);

}  // namespace qv::tmpl
