/*
 * Compiles the codecs of the commit records once, together with their fromJson and toJson;
 * stream_decode.h supplies the decoders that work straight from text.
 */
#include "api/records/commit.h"
#include "api/records/stream_decode.h"

namespace qv::api {

QV_DEFINE_RECORD_CODEC(CommitAuthor)
QV_DEFINE_RECORD_CODEC(CommitInfo)
QV_DEFINE_RECORD_CODEC(Commit)
QV_DEFINE_RECORD_CODEC(CommitStats)
QV_DEFINE_RECORD_CODEC(CommitFile)
QV_DEFINE_RECORD_CODEC(RepositoryCommit)
QV_DEFINE_RECORD_CODEC(CommitComment)
QV_DEFINE_RECORD_CODEC(CommitStatItem)
QV_DEFINE_RECORD_CODEC(StatItem)
QV_DEFINE_RECORD_CODEC(CommitStatistics)

}  // namespace qv::api
