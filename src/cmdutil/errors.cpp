/*
 * Gives common failures a uniform wording while keeping the original error as the cause.
 */
#include "cmdutil/errors.h"

#include <fmt/format.h>

namespace qv::cmdutil {

Error wrapNotFound(const Error& err, std::string message) {
  // Searches the whole cause chain, since the API error may be wrapped in others.
  for (const Error* e = &err; e; e = e->cause()) {
    const ApiErrorData* api = e->apiData();
    if (api && (api->errorCode == 404 || api->statusCode == 404)) return Error::cli(ExitCode::NotFound, std::move(message), err);
  }
  return err;
}


Error sshTransferError(std::string_view action, const Error& cause, std::string_view host) {
  return Error::withCause(
      fmt::format("{} via SSH: {}; ensure an SSH key with access to git@{} is configured", action, cause.message(), host),
      cause);
}

}  // namespace qv::cmdutil
