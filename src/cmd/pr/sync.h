#pragma once
// The source reference of `pr sync`, exposed for its tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv::cmd::pr {

struct PrRef {
  std::string owner;
  std::string repo;
  int64_t number = 0;
};

// owner/repo#number, or a pull request's web address on `host` (the host the
// commands work against). Failures are usage errors.
Result<PrRef> parsePrRef(std::string_view text, std::string_view host);

}  // namespace qv::cmd::pr
