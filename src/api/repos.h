#pragma once
// Repository and branch endpoints.
#include <string_view>

#include "api/records/repository.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

Result<Repository> getRepo(Client& client, const Repo& repo);
// The branch name is one escaped path segment (a "/" inside it is encoded).
Status deleteBranch(Client& client, const Repo& repo, std::string_view branch);

}  // namespace qv::api
