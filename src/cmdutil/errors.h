#pragma once
// Errors several commands word alike: a service's "not found" as a readable
// message with exit code 3, and a failed git transfer over SSH.
#include <string>
#include <string_view>

#include "core/error.h"

namespace qv::cmdutil {

// A code-3 CLI error with `message` and `err` as its cause when the chain of
// `err` holds an API error whose error code or status is 404; else `err`.
Error wrapNotFound(const Error& err, std::string message);
// A failed git transfer over SSH to `host`, with the hint every such failure gets.
Error sshTransferError(std::string_view action, const Error& cause, std::string_view host);

}  // namespace qv::cmdutil
