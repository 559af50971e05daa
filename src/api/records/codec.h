#pragma once
// Reading and writing of the service's records. Every record lists its fields
// once, in a static `describe(self, f)` that calls f(FieldInfo, member) in
// declaration order; reading, writing and visitFields are built on that list.
//
// Reading is strict about kinds: a member whose JSON kind does not fit fails
// the whole value. Missing members and null keep the default (null makes an
// optional absent); unknown members are ignored.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/records/flexible_time.h"
#include "core/json_text.h"
#include "core/json_writer.h"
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

// Whether JSON text is one array, and how many entries it holds, found
// without building any of it. The errors are those of parseJson.
struct ListShape {
  bool isList = false;
  size_t entries = 0;
};
Result<ListShape> readListShape(std::string_view text);

namespace detail {

const char* kindName(const Json& j);
Error kindError(const std::string& where, const char* want, const Json& got);
// "where.key": the place of a member in error messages.
std::string memberPath(const std::string& where, const char* key);
// The member named `key` of an object, or null when it has none.
const Json* findMember(const Json& j, const char* key);

// The reading, writing and emptiness of the plain kinds are compiled once, in
// codec.cpp; only the parts that depend on a record's type are templates.
Status readValue(const Json& j, std::string& out, const std::string& where);
Status readValue(const Json& j, int64_t& out, const std::string& where);
Status readValue(const Json& j, bool& out, const std::string& where);
Status readValue(const Json& j, Json& out, const std::string& where);
Status readValue(const Json& j, FlexibleTime& out, const std::string& where);
Status readValue(const Json& j, std::map<std::string, std::string>& out, const std::string& where);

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

// The path of element i of the list at `where`: "where[i]".
std::string elementPath(const std::string& where, size_t i);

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
    if (Status s = readValue(j[i], v, elementPath(where, i)); !s.ok()) return s;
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
    const Json* value = findMember(j, f.key);
    if (!value) return;
    result = readValue(*value, member, memberPath(where, f.key));
  });
  return result;
}

bool isEmpty(const std::string& v);
bool isEmpty(int64_t v);
bool isEmpty(bool v);
bool isEmpty(const Json& v);
bool isEmpty(const FlexibleTime&);
bool isEmpty(const std::map<std::string, std::string>& v);
template <class T>
bool isEmpty(const std::optional<T>& v) { return !v.has_value(); }
template <class T>
bool isEmpty(const List<T>& v) { return v.empty(); }
template <Record T>
bool isEmpty(const T&) { return false; }

Json writeValue(const std::string& v);
Json writeValue(int64_t v);
Json writeValue(bool v);
Json writeValue(const Json& v);
Json writeValue(const FlexibleTime& v);
Json writeValue(const std::map<std::string, std::string>& v);
template <Record T>
Json writeValue(const T& v);
template <class T>
Json writeValue(const std::optional<T>& v) {
  return v ? writeValue(*v) : Json(nullptr);
}
// An empty array, and `element` appended to one.
Json emptyArray();
void appendElement(Json& array, Json element);
template <class T>
Json writeValue(const List<T>& v) {
  if (!v.present()) return Json(nullptr);
  Json out = emptyArray();
  for (const auto& e : v) appendElement(out, writeValue(e));
  return out;
}
// An empty object, and `value` set as its member `key`.
Json emptyObject();
void setMember(Json& object, const char* key, Json value);
template <Record T>
Json writeValue(const T& v) {
  Json out = emptyObject();
  T::describe(v, [&](const FieldInfo& f, const auto& member) {
    if ((f.flags & kOmitEmpty) && isEmpty(member)) return;
    setMember(out, f.key, writeValue(member));
  });
  return out;
}

// The same shapes written as they are encoded, with no tree in between.
void writeValue(JsonWriter& w, const std::string& v);
void writeValue(JsonWriter& w, int64_t v);
void writeValue(JsonWriter& w, bool v);
void writeValue(JsonWriter& w, const Json& v);
void writeValue(JsonWriter& w, const FlexibleTime& v);
void writeValue(JsonWriter& w, const std::map<std::string, std::string>& v);
template <Record T>
void writeValue(JsonWriter& w, const T& v);
template <class T>
void writeValue(JsonWriter& w, const std::optional<T>& v) {
  if (v) writeValue(w, *v);
  else w.null();
}
template <class T>
void writeValue(JsonWriter& w, const List<T>& v) {
  if (!v.present()) return w.null();
  w.beginArray();
  for (const auto& e : v) writeValue(w, e);
  w.endArray();
}
template <Record T>
void writeValue(JsonWriter& w, const T& v) {
  w.beginObject();
  T::describe(v, [&](const FieldInfo& f, const auto& member) {
    if ((f.flags & kOmitEmpty) && isEmpty(member)) return;
    w.key(f.key);
    writeValue(w, member);
  });
  w.endObject();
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

// One record, or a list of records, straight from JSON text: no document is
// built, and the results and errors are those of decode / decodeList on the
// parsed text (stream_decode.h; instantiated with each record's codec).
template <Record T>
Result<T> decodeText(std::string_view text);
template <Record T>
Result<List<T>> decodeListText(std::string_view text);
// The records of a list in that text one at a time, each handed to `each`
// as soon as it is read, with the errors of decodeListText; `present` tells
// an array (even empty) from null. After an error no further record is
// handed over, but those before it were.
template <Record T>
Status forEachListEntry(std::string_view text, const std::function<void(const T&)>& each, bool& present);

// A list answer kept as its text once every record in it has been read, so
// that writing it reads each record again and holds one at a time: a large
// listing costs its text, not its records. Nothing is written for a text
// that fails (check() gives the error of decodeListText).
template <Record T>
class ListAnswer {
 public:
  static Result<ListAnswer> check(std::string text) {
    ListAnswer a;
    a.text_ = std::move(text);
    if (a.text_.empty()) return a;  // no answer: an absent list
    Status st = forEachListEntry<T>(a.text_, [&a](const T&) { ++a.size_; }, a.present_);
    if (!st) return st.error();
    return a;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // The records as decodeListText gives them.
  List<T> records() const;
  void encodeTo(JsonWriter& w) const;

 private:
  std::string text_;
  size_t size_ = 0;
  bool present_ = false;
};

template <Record T>
Json encode(const T& record) {
  return detail::writeValue(record);
}

template <Record T>
Json encode(const List<T>& records) {
  return detail::writeValue(records);
}

// The text encode() would give, written to `w` as it goes.
template <Record T>
void encodeTo(JsonWriter& w, const T& record) {
  detail::writeValue(w, record);
}

template <Record T>
void encodeTo(JsonWriter& w, const List<T>& records) {
  detail::writeValue(w, records);
}

template <Record T>
List<T> ListAnswer<T>::records() const {
  List<T> all;
  if (!present_) return all;
  all.reserve(size_);
  bool present = false;
  (void)forEachListEntry<T>(text_, [&all](const T& r) { all.push_back(r); }, present);
  all.markPresent(present);
  return all;
}

template <Record T>
void ListAnswer<T>::encodeTo(JsonWriter& w) const {
  if (!present_) return w.null();
  w.beginArray();
  bool present = false;
  (void)forEachListEntry<T>(text_, [&w](const T& r) { detail::writeValue(w, r); }, present);
  w.endArray();
}

// A record's codec is compiled once, in the record's .cpp file: its header
// declares the instances after the record (QV_DECLARE_RECORD_CODEC), so no
// includer compiles them again, and the .cpp (which includes stream_decode.h)
// defines them together with the record's fromJson and toJson
// (QV_DEFINE_RECORD_CODEC). Records only sent,
// never read, use the QV_*_REQUEST_CODEC pair (toJson alone).
#define QV_RECORD_CODEC_INSTANCES(prefix, T)                           \
  prefix template Result<T> decode<T>(const Json&);                    \
  prefix template Result<List<T>> decodeList<T>(const Json&);          \
  prefix template Result<T> decodeText<T>(std::string_view);           \
  prefix template Result<List<T>> decodeListText<T>(std::string_view); \
  prefix template Status forEachListEntry<T>(std::string_view, const std::function<void(const T&)>&, bool&); \
  prefix template Json encode<T>(const T&);                            \
  prefix template Json encode<T>(const List<T>&);                      \
  prefix template void encodeTo<T>(JsonWriter&, const T&);             \
  prefix template void encodeTo<T>(JsonWriter&, const List<T>&)
#define QV_DECLARE_RECORD_CODEC(T) QV_RECORD_CODEC_INSTANCES(extern, T)
#define QV_DEFINE_RECORD_CODEC(T)                                 \
  QV_RECORD_CODEC_INSTANCES(, T);                                 \
  Result<T> T::fromJson(const Json& j) { return decode<T>(j); } \
  Json T::toJson() const { return encode(*this); }
#define QV_DECLARE_REQUEST_CODEC(T) extern template Json encode<T>(const T&)
#define QV_DEFINE_REQUEST_CODEC(T) \
  template Json encode<T>(const T&); \
  Json T::toJson() const { return encode(*this); }

// Calls v(name, member) for every field in declaration order, with the field
// names the template engine uses ("Number", "HTMLURL", "UpdatedAt").
template <Record T, class V>
void visitFields(const T& record, V&& v) {
  T::describe(record, [&](const FieldInfo& f, const auto& member) { v(f.name, member); });
}

}  // namespace qv::api
