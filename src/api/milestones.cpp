#include "api/milestones.h"

#include "api/endpoint.h"

namespace qv::api {
namespace {

Result<std::string> milestonePath(std::string_view owner, std::string_view repo, int64_t number) {
  auto base = repoPath(owner, repo);
  if (!base) return base.error();
  auto n = numberSegment(number, "milestone");
  if (!n) return n.error();
  return *base + "/milestones/" + *n;
}

}  // namespace

Result<List<Milestone>> listRepoMilestones(Client& client, std::string_view owner, std::string_view repo,
                                           const PageOptions& opts) {
  auto base = repoPath(owner, repo);
  if (!base) return base.error();
  return restList<Milestone>(client, "GET", withQuery(*base + "/milestones", pageQuery(opts.perPage, opts.page)),
                             nullptr);
}

Result<Milestone> createMilestone(Client& client, std::string_view owner, std::string_view repo,
                                  const CreateMilestoneOptions& opts) {
  auto base = repoPath(owner, repo);
  if (!base) return base.error();
  Json body = opts.toJson();
  return restRecord<Milestone>(client, "POST", *base + "/milestones", &body);
}

Result<Milestone> getMilestone(Client& client, std::string_view owner, std::string_view repo, int64_t number) {
  auto path = milestonePath(owner, repo, number);
  if (!path) return path.error();
  return restRecord<Milestone>(client, "GET", *path, nullptr);
}

Result<Milestone> updateMilestone(Client& client, std::string_view owner, std::string_view repo, int64_t number,
                                  const UpdateMilestoneOptions& opts) {
  auto path = milestonePath(owner, repo, number);
  if (!path) return path.error();
  Json body = opts.toJson();
  return restRecord<Milestone>(client, "PATCH", *path, &body);
}

Status deleteMilestone(Client& client, std::string_view owner, std::string_view repo, int64_t number) {
  auto path = milestonePath(owner, repo, number);
  if (!path) return path.error();
  return client.rest("DELETE", *path, nullptr, static_cast<Json*>(nullptr));
}

}  // namespace qv::api
