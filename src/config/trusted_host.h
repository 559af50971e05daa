#pragma once
// Host names accepted from flags, the environment and the credential file.
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv::config {

// Trims and lower-cases `host`; empty gives the default web host. Anything that
// is not a bare name made of a-z, 0-9, '-' and '.' is refused, so a value from
// outside can never smuggle in a scheme, port, path or user part.
Result<std::string> normalizeTrustedHost(std::string_view host);

}  // namespace qv::config
