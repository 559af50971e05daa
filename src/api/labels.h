/*
 * Declares the calls that list, create and delete the labels of a repository, as opposed to those
 * on one issue.
 */
#pragma once
// Repository label endpoints.
#include <string>
#include <string_view>

#include "api/paging.h"
#include "api/records/issue.h"
#include "api/records/requests.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

// Only name is always sent; an empty color or description is left out.
struct CreateLabelOptions {
  std::string name;
  std::string color;
  std::string description;
};

Result<List<Label>> listRepoLabels(Client& client, const Repo& repo, const PageOptions& opts = {});
Result<Label> createLabel(Client& client, const Repo& repo, const CreateLabelOptions& opts);
Status deleteLabel(Client& client, const Repo& repo, std::string_view name);

}  // namespace qv::api
