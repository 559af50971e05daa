/*
 * Generates the JSON conversion code for the pull request records, listed so that a nested record
 * comes before the one that holds it.
 */
#include "api/records/pull_request.h"
#include "api/records/stream_decode.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(PrBranch)
QV_DEFINE_RECORD_CODEC(IssuePr)
QV_DEFINE_RECORD_CODEC(PullRequest)
QV_DEFINE_RECORD_CODEC(PrComment)
QV_DEFINE_RECORD_CODEC(ReplyPrCommentReply)
QV_DEFINE_RECORD_CODEC(PrDiffRefs)
QV_DEFINE_RECORD_CODEC(PrStatistic)
QV_DEFINE_RECORD_CODEC(PrDiffHead)
QV_DEFINE_RECORD_CODEC(PrDiffLine)
QV_DEFINE_RECORD_CODEC(PrDiffContent)
QV_DEFINE_RECORD_CODEC(PrDiff)
QV_DEFINE_RECORD_CODEC(PrFilesResponse)

}  // namespace qv::api
