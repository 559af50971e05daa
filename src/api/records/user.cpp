#include "api/records/user.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(User)

}  // namespace qv::api
