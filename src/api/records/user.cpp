/*
 * Instantiates the User codec; stream_decode.h supplies the templates that read text.
 */
#include "api/records/user.h"
#include "api/records/stream_decode.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(User)

}  // namespace qv::api
