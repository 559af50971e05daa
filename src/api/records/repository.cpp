/*
 * Generates the JSON conversion code for the Repository record.
 */
#include "api/records/repository.h"
#include "api/records/stream_decode.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(Repository)

}  // namespace qv::api
