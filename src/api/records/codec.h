#pragma once
// Reading and writing of the service's records. Every record lists its fields
// once, in a static `describe(self, f)` that calls f(FieldInfo, member) in
// declaration order; reading, writing and visitFields are built on that list.
//
// Reading is strict about kinds: a member whose JSON kind does not fit fails
// the whole value. Missing members and null keep the default (null makes an
// optional absent); unknown members are ignored.
#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/records/flexible_time.h"
#include "core/json_text.h"
#include "core/result.h"

namespace qv::api {

// A list that remembers whether it arrived at all: an absent list writes as
// null, one that arrived empty as [].
template <class T>
class List : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  List() = default;
  List(std::vector<T> v) : std::vector<T>(std::move(v)), present_(true) {}  // NOLINT: implicit by design

  // True once read from an array or set with markPresent(); a list holding
  // entries always counts as present.
  bool present() const { return present_ || !this->empty(); }
  void markPresent(bool present = true) { present_ = present; }

 private:
  bool present_ = false;
};

inline constexpr unsigned kOmitEmpty = 1;

struct FieldInfo {
  const char* name;  // field name as the template engine sees it ("HTMLURL")
  const char* key;   // JSON key ("html_url")
  unsigned flags = 0;
};

template <class T>
concept Record = requires {
  { T::kTypeName } -> std::convertible_to<const char*>;
};

// Parses JSON text, keeping integers exact (64-bit signed or unsigned).
Result<Json> parseJson(std::string_view text);

namespace detail {

const char* kindName(const Json& j);
Error kindError(const std::string& where, const char* want, const Json& got);

inline Status readValue(const Json& j, std::string& out, const std::string& where) {
  if (j.is_null()) return {};
  if (!j.is_string()) return kindError(where, "string", j);
  out = j.get<std::string>();
  return {};
}

inline Status readValue(const Json& j, int64_t& out, const std::string& where) {
  if (j.is_null()) return {};
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    out = j.get<int64_t>();
    return {};
  }
  if (j.is_number_unsigned() && j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(j.get<uint64_t>());
    return {};
  }
  if (j.is_number()) return Error::make(fmt::format("cannot read {}: {} is not a 64-bit integer", where, j.dump()));
  return kindError(where, "integer", j);
}

inline Status readValue(const Json& j, bool& out, const std::string& where) {
  if (j.is_null()) return {};
  if (!j.is_boolean()) return kindError(where, "boolean", j);
  out = j.get<bool>();
  return {};
}

inline Status readValue(const Json& j, Json& out, const std::string&) {
  out = j;
  return {};
}

inline Status readValue(const Json& j, FlexibleTime& out, const std::string&) {
  Result<FlexibleTime> t = FlexibleTime::fromJson(j);
  if (!t.ok()) return t.error();
  out = *t;
  return {};
}

inline Status readValue(const Json& j, std::map<std::string, std::string>& out, const std::string& where) {
  if (j.is_null()) {
    out.clear();
    return {};
  }
  if (!j.is_object()) return kindError(where, "object", j);
  std::map<std::string, std::string> m;
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string v;
    if (Status s = readValue(it.value(), v, where + "." + it.key()); !s.ok()) return s;
    m[it.key()] = std::move(v);
  }
  out = std::move(m);
  return {};
}

template <Record T>
Status readValue(const Json& j, T& out, const std::string& where);

template <class T>
Status readValue(const Json& j, std::optional<T>& out, const std::string& where) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  T v{};
  if (Status s = readValue(j, v, where); !s.ok()) return s;
  out = std::move(v);
  return {};
}

template <class T>
Status readValue(const Json& j, List<T>& out, const std::string& where) {
  if (j.is_null()) {
    out = List<T>();
    return {};
  }
  if (!j.is_array()) return kindError(where, "array", j);
  List<T> list;
  list.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    T v{};
    if (Status s = readValue(j[i], v, fmt::format("{}[{}]", where, i)); !s.ok()) return s;
    list.push_back(std::move(v));
  }
  list.markPresent();
  out = std::move(list);
  return {};
}

template <Record T>
Status readValue(const Json& j, T& out, const std::string& where) {
  if (j.is_null()) return {};
  if (!j.is_object()) return kindError(where, "object", j);
  Status result;
  T::describe(out, [&](const FieldInfo& f, auto& member) {
    if (!result.ok()) return;
    auto it = j.find(f.key);
    if (it == j.end()) return;
    result = readValue(*it, member, where + "." + f.key);
  });
  return result;
}

inline bool isEmpty(const std::string& v) { return v.empty(); }
inline bool isEmpty(int64_t v) { return v == 0; }
inline bool isEmpty(bool v) { return !v; }
inline bool isEmpty(const Json& v) { return v.is_null(); }
inline bool isEmpty(const FlexibleTime&) { return false; }
inline bool isEmpty(const std::map<std::string, std::string>& v) { return v.empty(); }
template <class T>
bool isEmpty(const std::optional<T>& v) { return !v.has_value(); }
template <class T>
bool isEmpty(const List<T>& v) { return v.empty(); }
template <Record T>
bool isEmpty(const T&) { return false; }

inline Json writeValue(const std::string& v) { return Json(v); }
inline Json writeValue(int64_t v) { return Json(v); }
inline Json writeValue(bool v) { return Json(v); }
inline Json writeValue(const Json& v) { return sortedKeys(v); }
inline Json writeValue(const FlexibleTime& v) { return v.toJson(); }
inline Json writeValue(const std::map<std::string, std::string>& v) {
  Json out = Json::object();
  for (const auto& [k, val] : v) out[k] = val;  // std::map keeps the keys sorted
  return out;
}
template <Record T>
Json writeValue(const T& v);
template <class T>
Json writeValue(const std::optional<T>& v) {
  return v ? writeValue(*v) : Json(nullptr);
}
template <class T>
Json writeValue(const List<T>& v) {
  if (!v.present()) return Json(nullptr);
  Json out = Json::array();
  for (const auto& e : v) out.push_back(writeValue(e));
  return out;
}
template <Record T>
Json writeValue(const T& v) {
  Json out = Json::object();
  T::describe(v, [&](const FieldInfo& f, const auto& member) {
    if ((f.flags & kOmitEmpty) && isEmpty(member)) return;
    out[f.key] = writeValue(member);
  });
  return out;
}

}  // namespace detail

// One record from a decoded JSON value (null gives the default record).
template <Record T>
Result<T> decode(const Json& j) {
  T out{};
  if (Status s = detail::readValue(j, out, T::kTypeName); !s.ok()) return s.error();
  return out;
}

// A list of records from a JSON array (null gives an absent list).
template <Record T>
Result<List<T>> decodeList(const Json& j) {
  List<T> out;
  if (Status s = detail::readValue(j, out, std::string(T::kTypeName) + "[]"); !s.ok()) return s.error();
  return out;
}

template <Record T>
Result<T> decodeText(std::string_view text) {
  Result<Json> j = parseJson(text);
  if (!j.ok()) return j.error();
  return decode<T>(*j);
}

template <Record T>
Result<List<T>> decodeListText(std::string_view text) {
  Result<Json> j = parseJson(text);
  if (!j.ok()) return j.error();
  return decodeList<T>(*j);
}

template <Record T>
Json encode(const T& record) {
  return detail::writeValue(record);
}

template <Record T>
Json encode(const List<T>& records) {
  return detail::writeValue(records);
}

// Calls v(name, member) for every field in declaration order, with the field
// names the template engine uses ("Number", "HTMLURL", "UpdatedAt").
template <Record T, class V>
void visitFields(const T& record, V&& v) {
  T::describe(record, [&](const FieldInfo& f, const auto& member) { v(f.name, member); });
}

}  // namespace qv::api
