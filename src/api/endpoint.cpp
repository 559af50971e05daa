#include "api/endpoint.h"

#include <fmt/format.h>

namespace qv::api {

Result<std::string> repoPath(const Repo& repo) {
  auto o = pathSegment(repo.owner);
  if (!o) return o.error();
  auto r = pathSegment(repo.name);
  if (!r) return r.error();
  return "/repos/" + *o + "/" + *r;
}

Result<std::string> numberSegment(int64_t number, std::string_view what) {
  if (number < 1) return Error::cli(2, fmt::format("invalid {} number: {}", what, number));
  return std::to_string(number);
}

std::string withQuery(std::string path, const Form& query) {
  if (query.empty()) return path;
  return path + "?" + encodeForm(query);
}

void addPositive(Form& query, const std::string& key, int64_t value) {
  if (value > 0) query[key].push_back(std::to_string(value));
}

void addNonEmpty(Form& query, const std::string& key, const std::string& value) {
  if (!value.empty()) query[key].push_back(value);
}

Form pageQuery(int64_t perPage, int64_t page) {
  Form q;
  addPositive(q, "per_page", perPage);
  addPositive(q, "page", page);
  return q;
}

}  // namespace qv::api
