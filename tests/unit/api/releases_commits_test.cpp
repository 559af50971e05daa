/*
 * Drives the release and commit endpoint functions through a rig whose client talks to a fake
 * transport. A test queues answers for exact method and path pairs, calls an endpoint function,
 * then checks the result together with the recorded requests, so both the outgoing address and the
 * reading of the answer are pinned. Scenarios that must not share a queue or a request log get a
 * Rig of their own. The two tests about asset addresses queue nothing, since those functions work
 * from the record and the client's base address alone.
 */
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/commits.h"
#include "api/http.h"
#include "api/http_client.h"
#include "api/releases.h"
#include "testkit/lib/fake_transport.h"
#include "unit/api/api_rig.h"

namespace qv::api {
namespace {

using testkit::FakeClock;
using testkit::FakeTransport;

// The scripted paths carry no host; the transport records the full address separately, which
// matters where a request goes to another host.
const Repo kOwnerRepo{"o", "r", {}};
const std::string kRepoBase = "/api/v5/repos/o/r";

using testrig::Rig;

// A zero in either field counts as unset and drops that parameter, so {20, 0} sends per_page=20
// alone and {0, 2} sends page=2 alone.
TEST(ReleaseEndpoints, ListQueryCarriesOnlyWhatIsSet) {
  struct Case {
    std::optional<ReleasePage> page;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, "/releases"},
      {ReleasePage{0, 2}, "/releases?page=2"},
      {ReleasePage{20, 0}, "/releases?per_page=20"},
      {ReleasePage{20, 2}, "/releases?per_page=20&page=2"},
  };
  for (const auto& c : cases) {
    Rig r;
    r.fake->respondJson("GET", kRepoBase + c.want, 200, Json::array({{{"tag_name", "v1"}}}));
    // An absent page becomes a null pointer, which must give the bare path without a question
    // mark.
    auto list = listReleases(r.client, kOwnerRepo, c.page ? &*c.page : nullptr);
    ASSERT_TRUE(list) << c.want << ": " << list.error().message();
    // Comparing the whole trace also proves that one call makes exactly one request.
    EXPECT_EQ(r.trace(), std::vector<std::string>{"GET " + kRepoBase + c.want});
  }
}

// The tag holds a slash, which would split it into two path segments if sent raw; as %2F it stays
// one.
TEST(ReleaseEndpoints, TagsAreOneEscapedSegmentAndLatestHasItsOwnPath) {
  Rig r;
  r.fake->respondJson("GET", kRepoBase + "/releases/tags/release%2F1.0", 200, {{"tag_name", "release/1.0"}});
  r.fake->respondJson("GET", kRepoBase + "/releases/latest", 200, {{"tag_name", "v2"}});
  // The update addresses the release by tag straight under /releases/, without the "tags" segment
  // that the read by tag needs.
  r.fake->respondJson("PATCH", kRepoBase + "/releases/release%2F1.0", 200, {{"tag_name", "release/1.0"}, {"name", "N"}});
  ASSERT_TRUE(getRelease(r.client, kOwnerRepo, "release/1.0"));
  EXPECT_EQ(getLatestRelease(r.client, kOwnerRepo)->tagName, "v2");
  QuarvelUpdateReleaseOptions upd;
  upd.name = "N";
  auto updated = updateReleaseByTagDirect(r.client, kOwnerRepo, "release/1.0", upd);
  ASSERT_TRUE(updated) << updated.error().message();
  // Name and body always go; an empty status stays out.
  EXPECT_EQ(r.fake->requests().back().body, R"({"name":"N","body":""})");
}

// Deleting by tag takes two requests: the tag is looked up first, then the id from that answer
// goes into the DELETE path. The id arrives here as the string "42" and must still be usable.
TEST(ReleaseEndpoints, DeleteByTagReadsTheIdAndSendsNothingWithoutOne) {
  Rig r;
  r.fake->respondJson("GET", kRepoBase + "/releases/tags/v1", 200, {{"tag_name", "v1"}, {"id", "42"}});
  r.fake->respond("DELETE", kRepoBase + "/releases/42", 204);
  ASSERT_TRUE(deleteReleaseByTag(r.client, kOwnerRepo, "v1"));
  EXPECT_EQ(r.trace().back(), "DELETE " + kRepoBase + "/releases/42");

  // The lookup succeeds but its record has no id, so the call must stop with its own message. A
  // request count of one shows that no DELETE went out.
  Rig noId;
  noId.fake->respondJson("GET", kRepoBase + "/releases/tags/v1", 200, {{"tag_name", "v1"}});
  Status st = deleteReleaseByTag(noId.client, kOwnerRepo, "v1");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), kReleaseIdMissing);
  EXPECT_EQ(noId.fake->requests().size(), 1u);

  // A negative id is not refused locally: -3 is sent as 0, and the 404 to that request is what
  // makes the call fail.
  Rig zero;
  zero.fake->respond("DELETE", kRepoBase + "/releases/0", 404, R"({"message":"Not Found"})");
  EXPECT_FALSE(deleteRelease(zero.client, kOwnerRepo, -3));
  EXPECT_EQ(zero.trace().back(), "DELETE " + kRepoBase + "/releases/0");
}

// The upload runs in two steps: a GET returns an address and a set of headers, then the content is
// PUT to that address with those headers.
TEST(ReleaseEndpoints, UploadAsksForAnAddressThenPutsThereWithItsHeaders) {
  Rig r;
  // The file name travels as a query value, so its space becomes a plus sign, unlike the %20 used
  // in path segments.
  r.fake->respondJson("GET", kRepoBase + "/releases/v1/upload_url?file_name=my+app.zip", 200,
                      {{"url", "https://uploads.example.test/put/9"}, {"headers", {{"x-upload-key", "k1"}}}});
  // Only the path is scripted although the address is on another host, hence the check of the full
  // URL further down.
  r.fake->respond("PUT", "/put/9", 201);
  Status st = uploadReleaseAssetByTag(r.client, kOwnerRepo, "v1", "my app.zip", RequestBody::fromString("data"), "");
  ASSERT_TRUE(st) << st.error().message();
  const auto& put = r.fake->requests().back();
  EXPECT_EQ(put.url, "https://uploads.example.test/put/9");
  EXPECT_EQ(put.body, "data");
  // The empty content type passed to the call falls back to this default.
  EXPECT_EQ(put.headers.get("Content-Type"), "application/octet-stream");
  // The answer spelled the header in lower case; the lookup finds it under the canonical spelling.
  EXPECT_EQ(put.headers.get("X-Upload-Key"), "k1");
  // The API token never travels to the upload address.
  EXPECT_FALSE(put.authorization.has_value());
}

// A failed address request is turned into a plain text error. The status survives inside the
// message, but findApi() returns null, so a caller can no longer branch on the API error itself.
TEST(ReleaseEndpoints, UploadAddressFailuresKeepOnlyTheText) {
  Rig r;
  r.fake->respond("GET", kRepoBase + "/releases/v1/upload_url?file_name=a.zip", 404, R"({"message":"Not Found"})");
  Status st = uploadReleaseAssetByTag(r.client, kOwnerRepo, "v1", "a.zip", RequestBody::fromString("x"), "application/zip");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to get upload URL: HTTP 404: Not Found");
  EXPECT_EQ(st.error().findApi(), nullptr);

  // A 200 answer with an empty address is an error too, and it must be noticed before the PUT:
  // only the GET is recorded.
  Rig empty;
  empty.fake->respondJson("GET", kRepoBase + "/releases/v1/upload_url?file_name=a.zip", 200, {{"url", ""}});
  st = uploadReleaseAssetByTag(empty.client, kOwnerRepo, "v1", "a.zip", RequestBody::fromString("x"), "");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "upload URL is empty");
  EXPECT_EQ(empty.fake->requests().size(), 1u);
}

// A source archive keeps its browser address unchanged. For another asset the address is built
// from the API base, the tag and the asset name, and its browser address is ignored, as the
// "elsewhere" value shows.
TEST(ReleaseEndpoints, AssetAddressIsTheWebArchiveOrTheApiAttachment) {
  Rig r;
  ReleaseAsset archive;
  archive.name = "v1.zip";
  archive.browserDownloadUrl = "https://example.test/o/r/archive/refs/heads/v1.zip";
  EXPECT_EQ(*assetDownloadURL(r.client, kOwnerRepo, "v1", archive), archive.browserDownloadUrl);
  ReleaseAsset uploaded;
  // The space and the hash sign must come out as %20 and %23; a raw hash would cut the rest of the
  // address off as a fragment.
  uploaded.name = "app 1#.tar.gz";
  uploaded.browserDownloadUrl = "https://example.test/elsewhere/app.tar.gz";
  EXPECT_EQ(*assetDownloadURL(r.client, kOwnerRepo, "rel/1", uploaded),
            "https://api.example.test/api/v5/repos/o/r/releases/rel%2F1/attach_files/app%201%23.tar.gz/download");
  // A name of two dots cannot stand as a path segment, so no address is produced.
  uploaded.name = "..";
  EXPECT_FALSE(assetDownloadURL(r.client, kOwnerRepo, "v1", uploaded));
}

// The match needs https, then owner, repository and the archive path directly after the host, then
// a non-empty file name. A query after the name is allowed, but an archive path inside the query
// does not count.
TEST(ReleaseEndpoints, OnlyTheArchivePathMakesASourceArchive) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.test/o/r/archive/refs/heads/v1.zip", true},
      {"https://example.test/o/r/archive/refs/heads/v1.tar.gz?token=1", true},
      // Archive-like names of uploaded assets, and the path where it is not the path.
      {"https://example.test/o/r/releases/download/v1/server-v2.tar.gz", false},
      {"https://example.test/o/r/releases/download/v1/a.zip?from=/o/r/archive/refs/heads/v1.zip", false},
      {"https://example.test/x/o/r/archive/refs/heads/v1.zip", false},
      {"https://example.test/o/r/archive/refs/heads/", false},
      {"http://example.test/o/r/archive/refs/heads/v1.zip", false},
      {"", false},
  };
  for (const auto& [url, archive] : cases) {
    ReleaseAsset a;
    // The name looks like an archive in all the cases, so the address alone decides the outcome.
    a.name = "v1.zip";
    a.browserDownloadUrl = url;
    EXPECT_EQ(isSourceArchive(a), archive) << url;
  }
}

// The record is read under "commits" while diff and patch sit under the singular "commit". A false
// show_diff is left out of the query, not sent as false.
TEST(CommitEndpoints, PathsAndShowDiff) {
  Rig r;
  r.fake->respondJson("GET", kRepoBase + "/commits/abc?show_diff=true", 200, {{"sha", "abc"}});
  r.fake->respondJson("GET", kRepoBase + "/commits/abc", 200, {{"sha", "abc"}});
  r.fake->respond("GET", kRepoBase + "/commit/abc/diff", 200, "diff text");
  r.fake->respond("GET", kRepoBase + "/commit/abc/patch", 200, "patch text");
  ASSERT_TRUE(getCommit(r.client, kOwnerRepo, "abc", true));
  ASSERT_TRUE(getCommit(r.client, kOwnerRepo, "abc", false));
  EXPECT_EQ(*getCommitDiff(r.client, kOwnerRepo, "abc"), "diff text");
  EXPECT_EQ(*getCommitPatch(r.client, kOwnerRepo, "abc"), "patch text");
  // Index 2 is the diff request, the third call made; it asks for raw text with a wildcard Accept.
  EXPECT_EQ(r.fake->requests()[2].headers.get("Accept"), "*/*");
  // Nothing pending means that all four scripted answers were used.
  EXPECT_EQ(r.fake->pending(), 0u);
}

TEST(CommitEndpoints, CommentListingsBuildTheirQueryByHand) {
  Rig r;
  r.fake->respondJson("GET", kRepoBase + "/comments", 200, Json::array());
  r.fake->respondJson("GET", kRepoBase + "/comments?per_page=50&page=0&order=desc", 200, Json::array());
  r.fake->respondJson("GET", kRepoBase + "/commits/abc/comments?per_page=5&page=2", 200, Json::array());
  // The fields are page, page size and order. A zero page size drops the whole query, so page 3
  // and "asc" are not sent either.
  ListCommitCommentsOptions noSize{3, 0, "asc"};
  ASSERT_TRUE(listCommitComments(r.client, kOwnerRepo, &noSize));
  // With a size set, page goes out even when it is 0.
  ListCommitCommentsOptions withOrder{0, 50, "desc"};
  ASSERT_TRUE(listCommitComments(r.client, kOwnerRepo, &withOrder));
  // The listing for one commit sends size and page but leaves the order out.
  ListCommitCommentsOptions bySha{2, 5, "desc"};
  ASSERT_TRUE(listCommentsForCommit(r.client, kOwnerRepo, "abc", &bySha));
  EXPECT_EQ(r.fake->pending(), 0u);
}

// Four answers are queued for one path and used in order: a record, a list whose first element
// counts, an empty list that reads as "not found", and a bare string that is an error.
TEST(CommitEndpoints, OneCommentReadsAsRecordOrFirstOfAList) {
  Rig r;
  r.fake->respondJson("GET", kRepoBase + "/comments/7", 200, {{"id", 7}, {"body", "one"}});
  r.fake->respondJson("GET", kRepoBase + "/comments/7", 200, Json::array({{{"id", 7}, {"body", "listed"}}}));
  r.fake->respondJson("GET", kRepoBase + "/comments/7", 200, Json::array());
  r.fake->respond("GET", kRepoBase + "/comments/7", 200, "\"text\"");
  EXPECT_EQ(getCommitComment(r.client, kOwnerRepo, "7")->body, "one");
  EXPECT_EQ(getCommitComment(r.client, kOwnerRepo, "7")->body, "listed");
  auto none = getCommitComment(r.client, kOwnerRepo, "7");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "commit comment 7 not found");
  EXPECT_FALSE(getCommitComment(r.client, kOwnerRepo, "7"));
}

// An empty comment is still sent as an empty string instead of being left out of the body.
TEST(CommitEndpoints, CommentWritesSendTheBodyOnly) {
  Rig r;
  r.fake->respondJson("POST", kRepoBase + "/commits/abc/comments", 201, {{"id", 1}});
  r.fake->respondJson("PATCH", kRepoBase + "/comments/1", 200, {{"id", 1}});
  ASSERT_TRUE(createCommitComment(r.client, kOwnerRepo, "abc", ""));
  ASSERT_TRUE(updateCommitComment(r.client, kOwnerRepo, "1", "new"));
  EXPECT_EQ(r.fake->requests()[0].body, R"({"body":""})");
  EXPECT_EQ(r.fake->requests()[1].body, R"({"body":"new"})");
}

}  // namespace
}  // namespace qv::api
