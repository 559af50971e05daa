#pragma once
// Turning a service's "not found" into a readable message with exit code 3.
#include <string>

#include "core/error.h"

namespace qv::cmdutil {

// A code-3 CLI error with `message` and `err` as its cause when the chain of
// `err` holds an API error whose error code or status is 404; else `err`.
Error wrapNotFound(const Error& err, std::string message);

}  // namespace qv::cmdutil
