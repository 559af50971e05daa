/*
 * Generates the codec of each request record, one macro line per struct of the header; a struct
 * declared there needs its line here too.
 */
#include "api/records/requests.h"

namespace qv::api {

QV_DEFINE_REQUEST_CODEC(CommentBody)
QV_DEFINE_REQUEST_CODEC(ReviewPrOptions)
QV_DEFINE_REQUEST_CODEC(TestPrOptions)
QV_DEFINE_REQUEST_CODEC(CreatePrCommentOptions)
QV_DEFINE_REQUEST_CODEC(CreatePrOptions)
QV_DEFINE_REQUEST_CODEC(MergePrOptions)
QV_DEFINE_REQUEST_CODEC(CreateMilestoneOptions)
QV_DEFINE_REQUEST_CODEC(UpdateMilestoneOptions)
QV_DEFINE_REQUEST_CODEC(CreateRepoOptions)
QV_DEFINE_REQUEST_CODEC(CreateReleaseOptions)
QV_DEFINE_REQUEST_CODEC(QuarvelUpdateReleaseOptions)

}  // namespace qv::api
