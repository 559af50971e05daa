/*
 * Hands a string map to the template layer as a list of entries in ascending key order.
 */
#include "output/record_values.h"

namespace qv::output::detail {

tmpl::Value fieldValue(const std::map<std::string, std::string>& v) {
  std::vector<tmpl::Value::Entry> entries;
  entries.reserve(v.size());
  for (const auto& [k, s] : v) entries.emplace_back(k, tmpl::Value(s));
  return tmpl::Value::map(std::move(entries));
}

}  // namespace qv::output::detail
