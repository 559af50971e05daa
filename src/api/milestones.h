/*
 * Declares the calls that list, create, read, update and delete the milestones of a repository.
 */
#pragma once
// Repository milestone endpoints.
#include <cstdint>
#include <string_view>

#include "api/paging.h"
#include "api/records/issue.h"
#include "api/records/requests.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

// Fetches the one page opts asks for, without walking further pages.
Result<List<Milestone>> listRepoMilestones(Client& client, const Repo& repo, const PageOptions& opts = {});
Result<Milestone> createMilestone(Client& client, const Repo& repo, const CreateMilestoneOptions& opts);
// A number that cannot form a path segment is an error and nothing is sent.
Result<Milestone> getMilestone(Client& client, const Repo& repo, int64_t number);
Result<Milestone> updateMilestone(Client& client, const Repo& repo, int64_t number,
                                  const UpdateMilestoneOptions& opts);
Status deleteMilestone(Client& client, const Repo& repo, int64_t number);

}  // namespace qv::api
