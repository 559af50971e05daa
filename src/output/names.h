#pragma once
// The names detail views list: non-empty label names and user logins, ", " between.
#include <span>
#include <string>

#include "api/records/issue.h"
#include "api/records/user.h"

namespace qv::output {

std::string joinLabelNames(std::span<const api::Label> labels);
std::string joinUserLogins(std::span<const api::User> users);

}  // namespace qv::output
