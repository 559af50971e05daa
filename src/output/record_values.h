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

// Shared payloads for the empty text and lists that most records hold several of.
const tmpl::Value& emptyString();
const tmpl::Value& emptyList();
const tmpl::Value& nilList();

// Lazy: nested records are borrowed and converted field by field on first read.
template <bool Lazy>
tmpl::Value fieldValue(const std::string& v) {
  return v.empty() ? emptyString() : tmpl::Value(v);
}
template <bool Lazy>
tmpl::Value fieldValue(int64_t v) {
  return tmpl::Value(v);
}
template <bool Lazy>
tmpl::Value fieldValue(bool v) {
  return tmpl::Value(v);
}
template <bool Lazy>
tmpl::Value fieldValue(const Json& v) {
  return tmpl::Value::fromJson(v);
}
// The zero time stays a time value so `time` can print "unknown" for it.
template <bool Lazy>
tmpl::Value fieldValue(const api::FlexibleTime& v) {
  return tmpl::Value(v.timestamp());
}
tmpl::Value mapValue(const std::map<std::string, std::string>& v);
template <bool Lazy>
tmpl::Value fieldValue(const std::map<std::string, std::string>& v) {
  return mapValue(v);
}
template <bool Lazy, class T>
tmpl::Value fieldValue(const std::optional<T>& v);
template <bool Lazy, class T>
tmpl::Value fieldValue(const api::List<T>& v);
template <bool Lazy, api::Record T>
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

// A self-contained copy of the record.
template <api::Record T>
tmpl::Value toValue(const T& record) {
  return detail::fieldValue<false>(record);
}

// A list of records; an absent list (never read) encodes as null.
template <class T>
tmpl::Value toValue(const api::List<T>& list) {
  return detail::fieldValue<false>(list);
}

// The records as a list that borrows them: each field is converted when a
// template first reads it. The records must outlive the value, which must
// stay on the calling thread; meant for one template run.
template <api::Record T>
tmpl::Value borrowedListValue(std::span<const T> records) {
  tmpl::Value::List items;
  items.reserve(records.size());
  for (const T& r : records) items.push_back(detail::fieldValue<true>(r));
  return tmpl::Value::list(std::move(items));
}

// Self-contained list of copies; always a list, possibly empty.
template <api::Record T>
tmpl::Value listValue(std::span<const T> records) {
  tmpl::Value::List items;
  items.reserve(records.size());
  for (const T& r : records) items.push_back(toValue(r));
  return tmpl::Value::list(std::move(items));
}

namespace detail {

template <bool Lazy, class T>
tmpl::Value fieldValue(const std::optional<T>& v) {
  if (!v) return tmpl::Value::nilReference();
  if constexpr (api::Record<T>) return tmpl::Value::reference(fieldValue<Lazy>(*v));
  else return fieldValue<Lazy>(*v);
}

template <bool Lazy, class T>
tmpl::Value fieldValue(const api::List<T>& v) {
  if (!v.present()) return nilList();
  if (v.empty()) return emptyList();
  tmpl::Value::List items;
  items.reserve(v.size());
  for (const T& e : v) items.push_back(fieldValue<Lazy>(e));
  return tmpl::Value::list(std::move(items));
}

template <bool Lazy, api::Record T>
tmpl::Value fieldAt(const T& record, size_t index) {
  tmpl::Value out;
  size_t i = 0;
  T::describe(record, [&](const api::FieldInfo&, const auto& member) {
    if (i++ == index) out = fieldValue<Lazy>(member);
  });
  return out;
}

template <bool Lazy, api::Record T>
tmpl::Value fieldValue(const T& v) {
  const tmpl::RecordTypePtr& type = recordType<T>();
  if constexpr (Lazy) {
    return tmpl::Value::lazyRecord(type, [&v](size_t i) { return fieldAt<true>(v, i); });
  } else {
    tmpl::Value::List fields;
    fields.reserve(type->fields().size());
    T::describe(v, [&](const api::FieldInfo&, const auto& member) { fields.push_back(fieldValue<false>(member)); });
    return tmpl::Value::record(type, std::move(fields));
  }
}

}  // namespace detail
}  // namespace qv::output
