#pragma once
// Paging of the smaller repository lists (labels, milestones).
#include <cstdint>

namespace qv::api {

// Values not above 0 are not sent.
struct PageOptions {
  int64_t perPage = 0;
  int64_t page = 0;
};

}  // namespace qv::api
