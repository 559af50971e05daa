#pragma once
// The service's default hosts (one definition, shared with the configuration).
#include "config/hosts.h"

namespace qv::api {

using config::kDefaultApiHost;
using config::kDefaultWebHost;

}  // namespace qv::api
