#include "api/records/repository.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(Repository)

}  // namespace qv::api
