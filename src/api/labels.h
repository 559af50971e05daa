#pragma once
// Repository label endpoints.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/records/issue.h"
#include "api/records/requests.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

// Paging of the label and milestone lists; values not above 0 are not sent.
struct PageOptions {
  int64_t perPage = 0;
  int64_t page = 0;
};

struct CreateLabelOptions {
  std::string name;
  std::string color;
  std::string description;
};

Result<List<Label>> listRepoLabels(Client& client, const Repo& repo, const PageOptions& opts = {});
Result<Label> createLabel(Client& client, const Repo& repo, const CreateLabelOptions& opts);
Status deleteLabel(Client& client, const Repo& repo, std::string_view name);

}  // namespace qv::api
