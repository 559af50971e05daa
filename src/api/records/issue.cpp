/*
 * Generates the JSON conversion code for the issue, label, milestone and comment records.
 */
#include "api/records/issue.h"
#include "api/records/stream_decode.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(Label)
QV_DEFINE_RECORD_CODEC(Milestone)
QV_DEFINE_RECORD_CODEC(Issue)
QV_DEFINE_RECORD_CODEC(IssueComment)

}  // namespace qv::api
