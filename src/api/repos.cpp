/*
 * Turns repository requests into REST calls. Each call first builds its path, with outside names
 * escaped into single segments, and returns the error before anything is sent when a name is
 * refused. The path then goes to restRecord, restList or client.rest, depending on whether one
 * record, a list or no record is expected back. Listings build their query through a Form, while
 * the commit statistics query is joined by hand with its own, lighter escaping.
 */
#include "api/repos.h"

#include <fmt/format.h>

#include <vector>

#include "api/endpoint.h"
#include "core/strings.h"

namespace qv::api {
namespace {

// Trimming comes before the emptiness test, so a value of blanks alone is dropped instead of being
// sent as an empty parameter.
void addTrimmed(Form& query, const std::string& key, std::string_view value) {
  addNonEmpty(query, key, std::string(strings::trimSpace(value)));
}

// The statistics query is written by hand and its values go as they are;
// only bytes that would end a value or the query are escaped.
std::string statValue(std::string_view v) {
  // "feature/a b" becomes "feature/a%20b": the slash stays, the space does not. The unsigned copy
  // makes the UTF-8 byte 0xC3 compare as 195 and print as "%C3"; as a signed char it would be
  // negative.
  std::string out;
  for (char c : v) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '&' || c == '#' || c == '%' || c == '+' || c == '=' || c == '?')
      out += fmt::format("%{:02X}", u);
    else
      out += c;
  }
  return out;
}

}  // namespace

// `base` is used as it stands, so callers escape the variable parts first, as listOrgRepos does.
// Form is a map, so the order of the add calls below doesn't decide the order of the parameters.
std::string repoListPath(std::string_view base, const ListReposOptions& o) {
  Form q;
  addTrimmed(q, "visibility", o.visibility);
  addTrimmed(q, "affiliation", o.affiliation);
  addTrimmed(q, "type", o.type);
  addTrimmed(q, "sort", o.sort);
  addTrimmed(q, "direction", o.direction);
  addPositive(q, "per_page", o.perPage);
  addPositive(q, "page", o.page);
  return withQuery(std::string(base), q);
}

// The parameters keep the order written here. Branch "a b" with onlySelf gives
// "?branch_name=a%20b&only_self=true", and with no filter set the path has no "?" at all.
Result<std::string> commitStatisticsPath(const Repo& repo, const CommitStatisticsOptions& o) {
  auto owner = pathSegment(repo.owner);
  if (!owner) return owner.error();
  auto name = pathSegment(repo.name);
  if (!name) return name.error();
  std::vector<std::string> parts;
  if (!o.branch.empty()) parts.push_back("branch_name=" + statValue(o.branch));
  if (!o.author.empty()) parts.push_back("author=" + statValue(o.author));
  if (o.onlySelf) parts.emplace_back("only_self=true");
  if (!o.since.empty()) parts.push_back("since=" + statValue(o.since));
  if (!o.until.empty()) parts.push_back("until=" + statValue(o.until));
  std::string path = "/" + *owner + "/" + *name + "/repository/commit_statistics";
  if (!parts.empty()) path += "?" + strings::join(parts, "&");
  return path;
}

Result<Repository> getRepo(Client& client, const Repo& repo) {
  auto path = repoPath(repo);
  if (!path) return path.error();
  return restRecord<Repository>(client, "GET", *path, nullptr);
}

Result<List<Repository>> listUserRepos(Client& client, const ListReposOptions& opts) {
  return restList<Repository>(client, "GET", repoListPath("/user/repos", opts), nullptr);
}

Result<List<Repository>> listOrgRepos(Client& client, std::string_view org, const ListReposOptions& opts) {
  auto seg = pathSegment(org);
  if (!seg) return Error::wrap("invalid organization name", seg.error());
  return restList<Repository>(client, "GET", repoListPath("/orgs/" + *seg + "/repos", opts), nullptr);
}

Result<Repository> createRepo(Client& client, const CreateRepoOptions& opts) {
  Json body = opts.toJson();
  return restRecord<Repository>(client, "POST", "/user/repos", &body);
}

Result<Repository> createOrgRepo(Client& client, std::string_view org, const CreateRepoOptions& opts) {
  auto seg = pathSegment(org);
  if (!seg) return Error::wrap("invalid organization name", seg.error());
  Json body = opts.toJson();
  return restRecord<Repository>(client, "POST", "/orgs/" + *seg + "/repos", &body);
}

Result<Repository> forkRepo(Client& client, const Repo& repo) {
  auto path = repoPath(repo);
  if (!path) return path.error();
  return restRecord<Repository>(client, "POST", *path + "/forks", nullptr);
}

Status deleteRepo(Client& client, const Repo& repo) {
  auto path = repoPath(repo);
  if (!path) return path.error();
  // The cast gives the null result pointer a pointee type, which a bare nullptr does not carry.
  return client.rest("DELETE", *path, nullptr, static_cast<Json*>(nullptr));
}

Status deleteBranch(Client& client, const Repo& repo, std::string_view branch) {
  auto path = repoPath(repo);
  if (!path) return path.error();
  // Without the escaping, "feature/x" would add a path level; it is sent as "feature%2Fx".
  auto seg = pathSegment(branch);
  if (!seg) return Error::wrap("invalid branch name", seg.error());
  return client.rest("DELETE", *path + "/branches/" + *seg, nullptr, static_cast<Json*>(nullptr));
}

Result<CommitStatistics> getCommitStatistics(Client& client, const Repo& repo, const CommitStatisticsOptions& opts) {
  auto path = commitStatisticsPath(repo, opts);
  if (!path) return path.error();
  return restRecord<CommitStatistics>(client, "GET", *path, nullptr);
}

}  // namespace qv::api
