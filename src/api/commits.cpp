/*
 * Turns commit and commit comment operations into REST requests on a Client. Each function first
 * builds its path from the repository, and a bad repository or value returns its error before a
 * request is made. The path, with a query where one applies, then goes to a helper that decodes a
 * record or a list, or to getText for raw text. Nothing is kept between calls.
 */
#include "api/commits.h"

#include <fmt/format.h>

#include "api/endpoint.h"

namespace qv::api {
namespace {

// "/repos/{owner}/{repo}/{kind}/{value}" with the value as one segment.
Result<std::string> itemPath(const Repo& repo, std::string_view kind, std::string_view value, std::string_view what) {
  // A repository error passes through unchanged, while a bad value is wrapped with `what`, as in
  // "invalid commit SHA". Kind "commits" and value "abc123" give the base path plus
  // "/commits/abc123".
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto seg = pathSegment(value);
  if (!seg) return Error::wrap(fmt::format("invalid {}", what), seg.error());
  return fmt::format("{}/{}/{}", *base, kind, *seg);
}

// Built by hand: per_page and page only with a page size, the page even when 0.
std::string pagingQuery(const ListCommitCommentsOptions* o, bool withOrder) {
  // The page size gates everything: perPage 30 with page 0 gives "?per_page=30&page=0", but page 3
  // with perPage 0 gives an empty string, so page and order are dropped too.
  if (!o || o->perPage <= 0) return {};
  std::string q = fmt::format("?per_page={}&page={}", o->perPage, o->page);
  if (withOrder && !o->order.empty()) q += "&order=" + o->order;
  return q;
}

Json bodyJson(const std::string& body) { return Json{{"body", body}}; }

}  // namespace

Result<RepositoryCommit> getCommit(Client& client, const Repo& repo, std::string_view sha, bool showDiff) {
  auto path = itemPath(repo, "commits", sha, "commit SHA");
  if (!path) return path.error();
  return restRecord<RepositoryCommit>(client, "GET", *path + (showDiff ? "?show_diff=true" : ""), nullptr);
}

Result<std::string> getCommitDiff(Client& client, const Repo& repo, std::string_view sha) {
  // Diff and patch sit under the singular "commit", unlike the JSON endpoints under "commits".
  auto path = itemPath(repo, "commit", sha, "commit SHA");
  if (!path) return path.error();
  return client.getText(*path + "/diff");
}

Result<std::string> getCommitPatch(Client& client, const Repo& repo, std::string_view sha) {
  auto path = itemPath(repo, "commit", sha, "commit SHA");
  if (!path) return path.error();
  return client.getText(*path + "/patch");
}

Result<CommitComment> createCommitComment(Client& client, const Repo& repo, std::string_view sha,
                                          const std::string& body) {
  auto path = itemPath(repo, "commits", sha, "commit SHA");
  if (!path) return path.error();
  Json j = bodyJson(body);
  return restRecord<CommitComment>(client, "POST", *path + "/comments", &j);
}

Result<CommitComment> getCommitComment(Client& client, const Repo& repo, std::string_view id) {
  auto path = itemPath(repo, "comments", id, "comment ID");
  if (!path) return path.error();
  auto text = client.getText(*path);
  if (!text) return text.error();
  // The text is fetched once and decoded up to twice: as a single comment, then as a list. If both
  // fail, the caller sees the list decoder's error.
  if (auto one = decodeText<CommitComment>(*text)) return one;
  auto list = decodeListText<CommitComment>(*text);
  if (!list) return list.error();
  if (list->empty()) return Error::make(fmt::format("commit comment {} not found", id));
  // Entries after the first are ignored.
  return std::move(list->front());
}

Result<CommitComment> updateCommitComment(Client& client, const Repo& repo, std::string_view id,
                                          const std::string& body) {
  auto path = itemPath(repo, "comments", id, "comment ID");
  if (!path) return path.error();
  Json j = bodyJson(body);
  return restRecord<CommitComment>(client, "PATCH", *path, &j);
}

Result<List<CommitComment>> listCommitComments(Client& client, const Repo& repo, const ListCommitCommentsOptions* opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  return restList<CommitComment>(client, "GET", *base + "/comments" + pagingQuery(opts, true), nullptr);
}

Result<List<CommitComment>> listCommentsForCommit(Client& client, const Repo& repo, std::string_view sha,
                                                  const ListCommitCommentsOptions* opts) {
  auto path = itemPath(repo, "commits", sha, "commit SHA");
  if (!path) return path.error();
  return restList<CommitComment>(client, "GET", *path + "/comments" + pagingQuery(opts, false), nullptr);
}

Result<List<RepositoryCommit>> listCommits(Client& client, const Repo& repo, const ListCommitsOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  // Page and perPage are independent here, unlike in pagingQuery: page 2 without a page size is
  // still sent.
  Form q;
  addNonEmpty(q, "path", opts.path);
  addNonEmpty(q, "sha", opts.sha);
  addPositive(q, "page", opts.page);
  addPositive(q, "per_page", opts.perPage);
  return restList<RepositoryCommit>(client, "GET", withQuery(*base + "/commits", q), nullptr);
}

}  // namespace qv::api
