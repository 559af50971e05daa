#include "api/records/issue.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(Label)
QV_DEFINE_RECORD_CODEC(Milestone)
QV_DEFINE_RECORD_CODEC(Issue)
QV_DEFINE_RECORD_CODEC(IssueComment)

}  // namespace qv::api
