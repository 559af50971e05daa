/*
 * Converts the plain kinds (text, 64-bit integers, booleans, raw JSON, times, string maps) between
 * JSON and record members, as the part of the codec that needs no templates. The record templates
 * look up each listed field with findMember, hand it to a readValue overload with the path so far,
 * and keep the first error. Writing has two parallel routes, one returning a Json tree and one
 * feeding a JsonWriter; both must give the same shape, so a change to one overload belongs in its
 * twin too.
 */
#include "api/records/codec.h"

#include <fmt/format.h>

#include <limits>

#include "core/time_layout.h"

namespace qv::api {
namespace detail {

const char* kindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

// A wrong kind at a nested place reads like "cannot read X.items[2].id: expected integer, got
// string".
Error kindError(const std::string& where, const char* want, const Json& got) {
  return Error::make(fmt::format("cannot read {}: expected {}, got {}", where, want, kindName(got)));
}

std::string memberPath(const std::string& where, const char* key) { return where + "." + key; }

std::string elementPath(const std::string& where, size_t i) { return fmt::format("{}[{}]", where, i); }

const Json* findMember(const Json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

Status readValue(const Json& j, std::string& out, const std::string& where) {
  if (j.is_null()) return {};
  if (!j.is_string()) return kindError(where, "string", j);
  out = j.get<std::string>();
  return {};
}

Status readValue(const Json& j, int64_t& out, const std::string& where) {
  if (j.is_null()) return {};
  // is_number_integer() is true for unsigned values too, so they are kept out here and get the
  // range check below.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    out = j.get<int64_t>();
    return {};
  }
  // 9223372036854775807 is taken; 9223372036854775808 falls through to the 64-bit error, as does a
  // floating-point number, even 1.0.
  if (j.is_number_unsigned() && j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(j.get<uint64_t>());
    return {};
  }
  if (j.is_number()) return Error::make(fmt::format("cannot read {}: {} is not a 64-bit integer", where, j.dump()));
  return kindError(where, "integer", j);
}

Status readValue(const Json& j, bool& out, const std::string& where) {
  if (j.is_null()) return {};
  if (!j.is_boolean()) return kindError(where, "boolean", j);
  out = j.get<bool>();
  return {};
}

Status readValue(const Json& j, Json& out, const std::string&) {
  out = j;
  return {};
}

// Null goes to fromJson as well and gives the zero time, rather than leaving `out` as it was.
Status readValue(const Json& j, FlexibleTime& out, const std::string&) {
  Result<FlexibleTime> t = FlexibleTime::fromJson(j);
  if (!t.ok()) return t.error();
  out = *t;
  return {};
}

Status readValue(const Json& j, std::map<std::string, std::string>& out, const std::string& where) {
  if (j.is_null()) {
    out.clear();
    return {};
  }
  if (!j.is_object()) return kindError(where, "object", j);
  // Filled aside, so a failure part way leaves `out` untouched. A null entry becomes empty text,
  // since reading null leaves `v` alone.
  std::map<std::string, std::string> m;
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string v;
    if (Status s = readValue(it.value(), v, where + "." + it.key()); !s.ok()) return s;
    m[it.key()] = std::move(v);
  }
  out = std::move(m);
  return {};
}

bool isEmpty(const std::string& v) { return v.empty(); }
// With kOmitEmpty a 0 or false set on purpose is dropped like an unset one; a std::optional member
// keeps the two apart.
bool isEmpty(int64_t v) { return v == 0; }
bool isEmpty(bool v) { return !v; }
bool isEmpty(const Json& v) { return v.is_null(); }
// The zero time does not count as empty, so it is written as null even in a field flagged
// kOmitEmpty.
bool isEmpty(const FlexibleTime&) { return false; }
bool isEmpty(const std::map<std::string, std::string>& v) { return v.empty(); }

Json writeValue(const std::string& v) { return Json(v); }
Json writeValue(int64_t v) { return Json(v); }
Json writeValue(bool v) { return Json(v); }
Json writeValue(const Json& v) { return sortedKeys(v); }
Json writeValue(const FlexibleTime& v) { return v.toJson(); }
Json writeValue(const std::map<std::string, std::string>& v) {
  Json out = Json::object();
  for (const auto& [k, val] : v) out[k] = val;  // std::map keeps the keys sorted
  return out;
}

void writeValue(JsonWriter& w, const std::string& v) { w.value(std::string_view(v)); }
void writeValue(JsonWriter& w, int64_t v) { w.value(v); }
void writeValue(JsonWriter& w, bool v) { w.value(v); }
void writeValue(JsonWriter& w, const Json& v) { w.jsonValue(v, true); }
void writeValue(JsonWriter& w, const FlexibleTime& v) {
  if (v.isZero()) return w.null();
  char text[kRfc3339Max];
  // A length of 0 means the buffer holds no usable text; the general formatter then takes over at
  // the cost of a string.
  if (size_t n = formatRfc3339(v.timestamp(), text)) return w.value(std::string_view(text, n));
  w.value(std::string_view(v.format(kLayoutRfc3339)));
}
void writeValue(JsonWriter& w, const std::map<std::string, std::string>& v) {
  w.beginObject();
  for (const auto& [k, val] : v) {
    w.key(k);
    w.value(std::string_view(val));
  }
  w.endObject();
}

// Made an array explicitly, because a default Json is null, which is how an absent list is
// written.
Json emptyArray() { return Json::array(); }
void appendElement(Json& array, Json element) { array.push_back(std::move(element)); }
Json emptyObject() { return Json::object(); }
void setMember(Json& object, const char* key, Json value) { object[key] = std::move(value); }

}  // namespace detail
}  // namespace qv::api
