#pragma once
// Records as template values. Each record kind gets one RecordType built from
// its describe list, so templates reach fields by their record names
// (.Number, .User.Login, .UpdatedAt) and `json` writes a record with the same
// keys, omissions and nulls as --json does.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/records/codec.h"
#include "api/records/flexible_time.h"
#include "output/template/value.h"

namespace qv::output {

namespace detail {

inline tmpl::Value fieldValue(const std::string& v) { return tmpl::Value(v); }
inline tmpl::Value fieldValue(int64_t v) { return tmpl::Value(v); }
inline tmpl::Value fieldValue(bool v) { return tmpl::Value(v); }
inline tmpl::Value fieldValue(const Json& v) { return tmpl::Value::fromJson(v); }
// The zero time stays a time value so `time` can print "unknown" for it.
inline tmpl::Value fieldValue(const api::FlexibleTime& v) { return tmpl::Value(v.timestamp()); }
tmpl::Value fieldValue(const std::map<std::string, std::string>& v);
template <class T>
tmpl::Value fieldValue(const std::optional<T>& v);
template <class T>
tmpl::Value fieldValue(const api::List<T>& v);
template <api::Record T>
tmpl::Value fieldValue(const T& v);

template <api::Record T>
tmpl::RecordTypePtr makeRecordType() {
  std::vector<tmpl::RecordType::Field> fields;
  const T probe{};
  T::describe(probe, [&](const api::FieldInfo& f, const auto&) {
    fields.push_back({f.name, f.key, (f.flags & api::kOmitEmpty) != 0});
  });
  return tmpl::RecordType::make(T::kTypeName, std::move(fields));
}

}  // namespace detail

// The template type of a record kind, made on first use and shared afterwards.
template <api::Record T>
const tmpl::RecordTypePtr& recordType() {
  static const tmpl::RecordTypePtr type = detail::makeRecordType<T>();
  return type;
}

template <api::Record T>
tmpl::Value toValue(const T& record) {
  const tmpl::RecordTypePtr& type = recordType<T>();
  tmpl::Value::List fields;
  fields.reserve(type->fields().size());
  T::describe(record, [&](const api::FieldInfo&, const auto& member) { fields.push_back(detail::fieldValue(member)); });
  return tmpl::Value::record(type, std::move(fields));
}

// A list of records; an absent list (never read) stays distinguishable and encodes as null.
template <class T>
tmpl::Value toValue(const api::List<T>& list) {
  return detail::fieldValue(list);
}

// Records handed over by the caller: always a list, possibly empty.
template <api::Record T>
tmpl::Value listValue(std::span<const T> records) {
  tmpl::Value::List items;
  items.reserve(records.size());
  for (const T& r : records) items.push_back(toValue(r));
  return tmpl::Value::list(std::move(items));
}

namespace detail {

template <class T>
tmpl::Value fieldValue(const std::optional<T>& v) {
  return v ? fieldValue(*v) : tmpl::Value();
}

template <class T>
tmpl::Value fieldValue(const api::List<T>& v) {
  if (!v.present()) return tmpl::Value::nilList();
  tmpl::Value::List items;
  items.reserve(v.size());
  for (const T& e : v) items.push_back(fieldValue(e));
  return tmpl::Value::list(std::move(items));
}

template <api::Record T>
tmpl::Value fieldValue(const T& v) {
  return toValue(v);
}

}  // namespace detail
}  // namespace qv::output
