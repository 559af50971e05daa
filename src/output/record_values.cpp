#include "output/record_values.h"

namespace qv::output::detail {

const tmpl::Value& emptyString() {
  static const tmpl::Value v{std::string()};
  return v;
}

const tmpl::Value& emptyList() {
  static const tmpl::Value v = tmpl::Value::list({});
  return v;
}

const tmpl::Value& nilList() {
  static const tmpl::Value v = tmpl::Value::nilList();
  return v;
}

tmpl::Value mapValue(const std::map<std::string, std::string>& v) {
  std::vector<tmpl::Value::Entry> entries;
  entries.reserve(v.size());
  for (const auto& [k, s] : v) entries.emplace_back(k, tmpl::Value(s));
  return tmpl::Value::map(std::move(entries));
}

}  // namespace qv::output::detail
