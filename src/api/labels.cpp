/*
 * Lists, creates and deletes repository labels, each call checking the repository path before it
 * sends a request.
 */
#include "api/labels.h"

#include "api/endpoint.h"

namespace qv::api {

Result<List<Label>> listRepoLabels(Client& client, const Repo& repo, const PageOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  return restList<Label>(client, "GET", withQuery(*base + "/labels", pageQuery(opts.perPage, opts.page)), nullptr);
}

// The name is sent even when empty, color and description only when set. Values are escaped, so
// the & in "a&b" does not start a new parameter.
Result<Label> createLabel(Client& client, const Repo& repo, const CreateLabelOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  // The service reads these from the query, in this order, and takes no body.
  std::string path = *base + "/labels?name=" + queryEscape(opts.name);
  if (!opts.color.empty()) path += "&color=" + queryEscape(opts.color);
  if (!opts.description.empty()) path += "&description=" + queryEscape(opts.description);
  return restRecord<Label>(client, "POST", path, nullptr);
}

// The name becomes one path segment; one that pathSegment refuses is an error before the request.
Status deleteLabel(Client& client, const Repo& repo, std::string_view name) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto seg = pathSegment(name);
  if (!seg) return Error::wrap("invalid label name", seg.error());
  return client.rest("DELETE", *base + "/labels/" + *seg, nullptr, static_cast<Json*>(nullptr));
}

}  // namespace qv::api
