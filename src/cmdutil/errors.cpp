#include "cmdutil/errors.h"

namespace qv::cmdutil {

Error wrapNotFound(const Error& err, std::string message) {
  for (const Error* e = &err; e; e = e->cause()) {
    const ApiErrorData* api = e->apiData();
    if (api && (api->errorCode == 404 || api->statusCode == 404)) return Error::cli(ExitCode::NotFound, std::move(message), err);
  }
  return err;
}

}  // namespace qv::cmdutil
