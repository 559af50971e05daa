/*
 * Maps the milestone operations of a repository to REST requests, checking path parts before
 * sending and taking JSON bodies from the options' toJson.
 */
#include "api/milestones.h"

#include "api/endpoint.h"

namespace qv::api {
namespace {

// The repository is checked before the number, so with both wrong the caller gets the repository's
// error; for number 5 the path ends in /milestones/5.
Result<std::string> milestonePath(const Repo& repo, int64_t number) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto n = numberSegment(number, "milestone");
  if (!n) return n.error();
  return *base + "/milestones/" + *n;
}

}  // namespace

// Fetches one page; with perPage and page at 0 neither is sent and the service decides on both.
Result<List<Milestone>> listRepoMilestones(Client& client, const Repo& repo, const PageOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  return restList<Milestone>(client, "GET", withQuery(*base + "/milestones", pageQuery(opts.perPage, opts.page)),
                             nullptr);
}

Result<Milestone> createMilestone(Client& client, const Repo& repo, const CreateMilestoneOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  Json body = opts.toJson();
  return restRecord<Milestone>(client, "POST", *base + "/milestones", &body);
}

Result<Milestone> getMilestone(Client& client, const Repo& repo, int64_t number) {
  auto path = milestonePath(repo, number);
  if (!path) return path.error();
  return restRecord<Milestone>(client, "GET", *path, nullptr);
}

Result<Milestone> updateMilestone(Client& client, const Repo& repo, int64_t number,
                                  const UpdateMilestoneOptions& opts) {
  auto path = milestonePath(repo, number);
  if (!path) return path.error();
  Json body = opts.toJson();
  return restRecord<Milestone>(client, "PATCH", *path, &body);
}

// Returns only a Status: the request has no body, and no milestone record comes back to the
// caller.
Status deleteMilestone(Client& client, const Repo& repo, int64_t number) {
  auto path = milestonePath(repo, number);
  if (!path) return path.error();
  return client.rest("DELETE", *path, nullptr, static_cast<Json*>(nullptr));
}

}  // namespace qv::api
