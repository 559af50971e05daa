/*
 * Drives the pull request calls through a Rig, whose client talks to a fake transport instead of a
 * server. Each test first registers answers by method and path, then makes the call, then checks
 * the decoded result, the request bodies and the order of requests. Body indexes count requests of
 * every method, so body(1) after a GET is the second request sent. A test that needs a fresh trace
 * or another answer for the same path builds a new Rig.
 */
#include "api/pulls.h"

#include <gtest/gtest.h>

#include "api/client.h"
#include "api/http_client.h"
#include "api/repos.h"
#include "testkit/lib/fake_transport.h"
#include "unit/api/api_rig.h"

namespace qv::api {
namespace {

using testkit::FakeClock;
using testkit::FakeTransport;

constexpr const char* kPulls = "/api/v5/repos/o/r/pulls";
const std::string kPr7 = std::string(kPulls) + "/7";
const Repo kRepo{"o", "r", {}};

using testrig::Rig;

// Merges extra over the three base fields, so a key repeated there would replace the base value.
// The title matters beyond display: close and reopen send it back to the service.
Json prJson(const std::string& state, Json extra = Json::object()) {
  Json j = {{"number", 7}, {"title", "Add login"}, {"state", state}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

// Builds count commits whose sha values run from the number in from, so page(0, 100) yields "0" to
// "99".
Json page(int from, int count) {
  Json a = Json::array();
  for (int i = 0; i < count; ++i) a.push_back({{"sha", std::to_string(from + i)}, {"message", "m"}});
  return a;
}

TEST(PullRequestRecords, BodyAndDescriptionAgreeWhicheverTheServiceFills) {
  Rig r;
  // The single read supplies only description and the list only body; each check then reads the
  // field that was not supplied.
  r.fake->respondJson("GET", kPr7, 200, prJson("open", {{"description", "from description"}}));
  r.fake->respondJson("GET", kPulls, 200, Json::array({prJson("open", {{"body", "from body"}})}));
  auto one = getPullRequest(r.client, kRepo, 7);
  ASSERT_TRUE(one.ok()) << one.error().message();
  EXPECT_EQ(one->body, "from description");
  auto list = listPullRequests(r.client, kRepo);
  ASSERT_TRUE(list.ok()) << list.error().message();
  EXPECT_EQ((*list)[0].description, "from body");
}

TEST(CreatePullRequest, FormAndFollowUpReadWhenTheBodyIsMissing) {
  Rig r;
  // The POST answer carries no body although one was sent, which is what triggers the second
  // request, a GET on number 7.
  r.fake->respondJson("POST", kPulls, 201, prJson("open"));
  r.fake->respondJson("GET", kPr7, 200, prJson("open", {{"body", "Details"}}));
  CreatePrOptions o;
  o.title = "Add login";
  o.body = "Details";
  o.head = "feature";
  o.base = "main";
  auto pr = createPullRequest(r.client, kRepo, o);
  ASSERT_TRUE(pr.ok()) << pr.error().message();
  EXPECT_EQ(pr->body, "Details");
  EXPECT_EQ(r.body(0), "base=main&body=Details&head=feature&title=Add+login");  // no draft key when false
  EXPECT_EQ(r.trace(), (std::vector<std::string>{"POST /api/v5/repos/o/r/pulls", "GET /api/v5/repos/o/r/pulls/7"}));

  // A failing re-read is not an error: the first answer stands.
  Rig f;
  f.fake->respondJson("POST", kPulls, 201, prJson("open"));
  f.fake->respondJson("GET", kPr7, 404, {{"message", "gone"}});
  // The options object is reused, so title, body, head and base carry over and only the draft and
  // fork keys are new in the form.
  o.draft = true;
  o.forkPath = "me/r";
  auto first = createPullRequest(f.client, kRepo, o);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first->body, "");
  EXPECT_EQ(f.body(0), "base=main&body=Details&draft=true&fork_path=me%2Fr&head=feature&title=Add+login");
}

TEST(UpdatePullRequest, SendsOnlyWhatIsSet) {
  Rig r;
  r.fake->respondJson("PATCH", kPr7, 200, prJson("open"));
  r.fake->respondJson("PATCH", kPr7, 200, prJson("open"));
  UpdatePullRequestOptions o;
  // An explicit false is sent, whereas unset options produce no key; the second call, with default
  // options, sends an empty form. Each label repeats the key labels[], encoded as labels%5B%5D.
  o.draft = false;
  o.labels = {"bug", "ui"};
  o.closeRelatedIssue = true;
  ASSERT_TRUE(updatePullRequest(r.client, kRepo, 7, o).ok());
  EXPECT_EQ(r.body(0), "close_related_issue=true&draft=false&labels%5B%5D=bug&labels%5B%5D=ui");
  ASSERT_TRUE(updatePullRequest(r.client, kRepo, 7, UpdatePullRequestOptions{}).ok());
  EXPECT_EQ(r.body(1), "");
}

TEST(ClosePullRequest, VerifiesTheStateTheServiceReports) {
  Rig done;
  // The title in the PATCH form comes from this first read, because the caller passes only the
  // number.
  done.fake->respondJson("GET", kPr7, 200, prJson("open"));
  done.fake->respondJson("PATCH", kPr7, 200, prJson("closed"));
  ASSERT_TRUE(closePullRequest(done.client, kRepo, 7).ok());
  EXPECT_EQ(done.trace().size(), 2u);
  EXPECT_EQ(done.body(1), "state=closed&title=Add+login");

  Rig stuck;
  stuck.fake->respondJson("GET", kPr7, 200, prJson("open"));
  stuck.fake->respondJson("PATCH", kPr7, 200, prJson("open"));
  // When the PATCH answer still says open, the state is read once more before the call gives up,
  // making three requests instead of two.
  stuck.fake->respondJson("GET", kPr7, 200, prJson("open"));
  auto err = closePullRequest(stuck.client, kRepo, 7);
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.error().message(), "pull request #7 is still open after close request");
  EXPECT_EQ(stuck.trace().size(), 3u);

  Rig merged;
  merged.fake->respondJson("GET", kPr7, 200, prJson("closed"));
  // Reopening accepts any answer that is no longer closed here: "merged" succeeds although "open"
  // was requested.
  merged.fake->respondJson("PATCH", kPr7, 200, prJson("merged"));
  ASSERT_TRUE(reopenPullRequest(merged.client, kRepo, 7).ok());
  EXPECT_EQ(merged.body(1), "state=open&title=Add+login");
}

TEST(PullRequestPaging, CommitsAndCommentsReadUntilAShortPage) {
  Rig r;
  // A page of exactly 100 entries equals per_page and cannot prove the end, so page 2 is requested
  // and its empty array stops the loop.
  r.fake->respondJson("GET", kPr7 + "/commits?page=1&per_page=100", 200, page(0, 100));
  r.fake->respondJson("GET", kPr7 + "/commits?page=2&per_page=100", 200, Json::array());
  auto commits = listPrCommits(r.client, kRepo, 7);
  ASSERT_TRUE(commits.ok()) << commits.error().message();
  EXPECT_EQ(commits->size(), 100u);

  r.fake->respondJson("GET", kPr7 + "/comments?page=1&per_page=100", 200, Json::array());
  auto none = listPrComments(r.client, kRepo, 7);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->present());  // written as null

  ListPullRequestsOptions q;
  q.perPage = 2;
  r.fake->respondJson("GET", std::string(kPulls) + "?page=1&per_page=2", 200,
                      Json::array({prJson("open"), prJson("open")}));
  // One entry is fewer than the two asked for, so reading stops here with 2 + 1 = 3 and no third
  // page.
  r.fake->respondJson("GET", std::string(kPulls) + "?page=2&per_page=2", 200, Json::array({prJson("open")}));
  auto all = listPullRequestsAll(r.client, kRepo, q, 0);
  ASSERT_TRUE(all.ok()) << all.error().message();
  EXPECT_EQ(all->size(), 3u);
}

TEST(PullRequestPaths, NumbersBelowOneAndEscapedSegments) {
  Rig r;
  // Zero is refused before anything is sent, which the empty trace confirms.
  auto bad = getPullRequest(r.client, kRepo, 0);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "invalid PR number: 0");
  EXPECT_TRUE(r.trace().empty());
  EXPECT_EQ(buildPrListPath(kRepo, ListPullRequestsOptions{}), "/repos/o/r/pulls");

  // The slash in the branch name must become %2F, or it would split the name into two path
  // segments. Spaces in a path become %20, unlike the plus sign used in forms.
  r.fake->respond("DELETE", "/api/v5/repos/o/r/branches/feature%2Flogin", 204);
  ASSERT_TRUE(deleteBranch(r.client, kRepo, "feature/login").ok());
  r.fake->respondJson("POST", kPr7 + "/discussions/a%20b/comments", 201, {{"id", "a b"}, {"noteId", 3}});
  auto reply = replyPrComment(r.client, kRepo, 7, "a b", CommentBody{"thanks"});
  ASSERT_TRUE(reply.ok()) << reply.error().message();
  EXPECT_EQ(reply->noteId, 3);
}

}  // namespace
}  // namespace qv::api
