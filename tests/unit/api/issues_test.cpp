/*
 * Runs the issue, comment, label and milestone calls against a scripted transport and checks the
 * requests they send as well as the results they return. A test queues answers by method and path,
 * makes the call through the rig's client, then reads the recorded requests. Answers queued for
 * the same method and path are handed out in the order they were added, so the scripting order is
 * part of each test. Calls made of several requests, such as closing an issue or removing a label,
 * are checked by their sequence of requests. The paging tests also cover the limits that end a
 * listing.
 */
#include "api/issues.h"

#include <gtest/gtest.h>

#include "api/client.h"
#include "api/endpoint.h"
#include "api/http_client.h"
#include "api/labels.h"
#include "api/milestones.h"
#include "testkit/lib/fake_transport.h"

namespace qv::api {
namespace {

using testkit::FakeClock;
using testkit::FakeTransport;
using testkit::RecordedRequest;

constexpr const char* kIssue5 = "/api/v5/repos/o/r/issues/5";

// A fresh client on its own fake transport. The members are initialised in the order they are
// declared, and each uses the one before it, so fake must stay ahead of http and http ahead of
// client.
struct IssueRig {
  std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
  std::shared_ptr<HttpClient> http =
      std::make_shared<HttpClient>(fake, std::chrono::seconds(30), std::make_shared<FakeClock>());
  Client client{http, "api.example.test", "tok"};

  const std::vector<RecordedRequest>& reqs() const { return fake->requests(); }
  // One "METHOD path?query" line for each request, in sending order. The question mark is left out
  // when the query is empty; bodies and headers have to be checked separately.
  std::vector<std::string> trace() const {
    std::vector<std::string> out;
    for (const auto& r : reqs()) out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    return out;
  }
};

// Number and title are fixed, so "Crash on start" turning up in an update body shows that the
// title was taken from the issue read before. All labels carry the same id and differ by name
// only.
Json issueJson(const std::string& state, std::vector<std::string> labels = {}) {
  Json ls = Json::array();
  for (const auto& l : labels) ls.push_back({{"id", 1}, {"name", l}});
  return {{"number", "5"}, {"title", "Crash on start"}, {"state", state}, {"labels", ls}};
}

// Consecutive numbers starting at from, sent as strings: issues(101, 3) holds "101", "102" and
// "103". A count of 0 gives an empty array, not null.
Json issues(int from, int count) {
  Json a = Json::array();
  for (int i = 0; i < count; ++i) a.push_back({{"number", std::to_string(from + i)}, {"state", "open"}});
  return a;
}

TEST(ListRepoIssues, QueryHoldsSetMembersInKeyOrder) {
  IssueRig r;
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, Json::array());
  // page is left unset and must not show up in the query. Values are form-encoded: a colon becomes
  // %3A, a plus %2B and a blank a plus.
  ListIssuesOptions o;
  o.state = "open";
  o.perPage = 20;
  o.search = "crash on start";
  o.createdAfter = "2024-01-01T00:00:00+08:00";
  auto got = listRepoIssues(r.client, Repo{"o", "r", {}}, o);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_TRUE(got->empty());
  EXPECT_TRUE(got->present());  // an empty array is an empty list, not an absent one
  EXPECT_EQ(r.reqs()[0].query,
            "created_after=2024-01-01T00%3A00%3A00%2B08%3A00&per_page=20&search=crash+on+start&state=open");
}

TEST(ListRepoIssues, NoMembersGiveTheBarePath) {
  IssueRig r;
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues(1, 2));
  // Zero and negative paging values count as not set, so these options must give the same request
  // as no options.
  ListIssuesOptions zeroes;
  zeroes.page = 0;
  zeroes.perPage = -3;
  ASSERT_TRUE(listRepoIssues(r.client, Repo{"o", "r", {}}).ok());
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues(1, 2));
  ASSERT_TRUE(listRepoIssues(r.client, Repo{"o", "r", {}}, zeroes).ok());
  // The full URL is compared, which would also show a lone question mark at its end.
  for (const auto& req : r.reqs()) EXPECT_EQ(req.url, "https://api.example.test/api/v5/repos/o/r/issues");
}

TEST(ListRepoIssuesAll, PagesUntilAShortPageKeepingFilters) {
  struct Case {
    int total;
    size_t requests;
  };
  // Only a page with fewer than 100 entries ends the walk. 250 comes as 100 + 100 + 50, three
  // requests; 200 also needs three, because the second page is full and only the empty third shows
  // the end. 99 and 0 end with the first page.
  for (Case c : {Case{250, 3}, Case{200, 3}, Case{99, 1}, Case{0, 1}}) {
    IssueRig r;
    int left = c.total;
    for (int page = 1; page <= static_cast<int>(c.requests); ++page) {
      int n = std::min(left, 100);
      r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues((page - 1) * 100 + 1, n));
      left -= n;
    }
    ListIssuesOptions o;
    o.state = "all";
    o.milestone = "3";
    o.perPage = 7;  // replaced by 100
    auto got = listRepoIssuesAll(r.client, Repo{"o", "r", {}}, o);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->size(), static_cast<size_t>(c.total));
    ASSERT_EQ(r.reqs().size(), c.requests) << c.total;
    for (size_t i = 0; i < c.requests; ++i)
      EXPECT_EQ(r.reqs()[i].query, "milestone=3&page=" + std::to_string(i + 1) + "&per_page=100&state=all");
    if (c.total > 0) {
      // Issues are numbered from 1 across the pages, so the last entry carrying the total shows
      // that the pages were joined in order.
      EXPECT_EQ((*got)[c.total - 1].number, std::to_string(c.total));
    }
    // Nothing at all is an absent list, written as null.
    EXPECT_EQ(got->present(), c.total > 0);
    if (c.total == 0) {
      // Unlike the single-page call, where an empty array stays a present list, the joined listing
      // becomes present only once it has an entry.
      EXPECT_TRUE(encode(*got).is_null());
    }
    // Every scripted page was asked for, so the walk did not stop early.
    EXPECT_EQ(r.fake->pending(), 0u);
  }
}

// The hundred issues of the first page are not handed back as a partial result. The error still
// carries the HTTP status, so a caller can tell a 404 from other failures.
TEST(ListRepoIssuesAll, AnErrorOnALaterPageFailsTheWholeCall) {
  IssueRig r;
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues(1, 100));
  r.fake->respond("GET", "/api/v5/repos/o/r/issues", 404, R"({"message":"Not Found"})");
  auto got = listRepoIssuesAll(r.client, Repo{"o", "r", {}});
  ASSERT_FALSE(got.ok());
  ASSERT_NE(got.error().findApi(), nullptr);
  EXPECT_EQ(got.error().findApi()->statusCode, 404);
}

TEST(ListIssueCommentsAll, KeepsOrderAndSinceAndPagesByHundred) {
  IssueRig r;
  Json page1 = Json::array();
  // Exactly 100 entries make the page full and force a second request; the single comment on page
  // 2 then ends the walk. The caller's order and since must be repeated with each page.
  for (int i = 0; i < 100; ++i) page1.push_back({{"id", i}, {"body", "c"}});
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues/5/comments", 200, page1);
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues/5/comments", 200, Json::array({{{"id", 100}}}));
  ListIssueCommentsOptions o;
  o.order = "desc";
  o.since = "2024-01-01";
  auto got = listIssueCommentsAll(r.client, Repo{"o", "r", {}}, 5, o);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->size(), 101u);
  EXPECT_EQ(r.trace(), (std::vector<std::string>{
                           "GET /api/v5/repos/o/r/issues/5/comments?order=desc&page=1&per_page=100&since=2024-01-01",
                           "GET /api/v5/repos/o/r/issues/5/comments?order=desc&page=2&per_page=100&since=2024-01-01"}));
}

// A service that keeps sending full pages must not keep the command paging forever.
TEST(ListIssueCommentsAll, PagingEndsAfterAThousandPages) {
  const std::string path = "/api/v5/repos/o/r/issues/5/comments";
  auto fullPage = [](int page) {
    Json a = Json::array();
    // The ids differ from page to page (100 to 199, then 200 to 299, and so on). Equal pages would
    // trip the check for a repeated page long before the page limit.
    for (int i = 0; i < 100; ++i) a.push_back({{"id", page * 100 + i}});
    return a;
  };
  for (bool endless : {false, true}) {
    IssueRig r;
    for (int page = 1; page <= 1000; ++page) r.fake->respondJson("GET", path, 200, fullPage(page));
    // Request 1001 decides the outcome. An empty page means that the listing ended exactly at the
    // limit; a page with even one entry means there was more, and the call fails although that
    // page is short.
    r.fake->respondJson("GET", path, 200, endless ? Json::array({{{"id", 1}}}) : Json::array());
    auto got = listIssueCommentsAll(r.client, Repo{"o", "r", {}}, 5);
    EXPECT_EQ(r.reqs().size(), 1001u);
    EXPECT_EQ(r.reqs().back().query, "page=1001&per_page=100");
    if (endless) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), "paging did not end after 1000 pages");
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message();
      // 1000 pages of 100 entries; reaching the limit exactly loses nothing.
      EXPECT_EQ(got->size(), 100000u);
    }
  }
}

TEST(ListRepoIssuesAll, APageRepeatingThePreviousOneStopsPaging) {
  IssueRig r;
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues(1, 100));
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues(101, 100));
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues(101, 100));
  // Stays unread: page 3 equals page 2, so the walk ends with an error after three requests
  // instead of collecting the same issues twice.
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues(201, 3));
  auto got = listRepoIssuesAll(r.client, Repo{"o", "r", {}});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "paging stopped: page 3 repeats the previous page");
  EXPECT_EQ(r.reqs().size(), 3u);
}

// A walk may start past page 1: pages are named by their number, and the
// page limit counts the pages read.
TEST(ForEachFetchedPage, NumbersPagesFromTheFirstAndCountsThePagesRead) {
  // Records the page numbers the walk asks for; both fetch functions below append to it.
  std::vector<int64_t> asked;
  auto endless = [&](int64_t page, uint64_t) -> Result<std::string> {
    asked.push_back(page);
    // The page number makes each text different, so only the page limit can end this walk.
    return "page " + std::to_string(page);
  };
  // Two entries match the page size of 2 given to the walk, so no page ever counts as short.
  auto full = [](const std::string&) -> Result<size_t> { return size_t{2}; };
  auto keep = [] { return okStatus(); };
  Status st = forEachFetchedPage(endless, full, keep, 2, kListingBudget, 500);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "paging did not end after 1000 pages");
  ASSERT_EQ(asked.size(), 1001u);
  EXPECT_EQ(asked.front(), 500);
  // The limit is on pages read and not on the page number: 1000 pages starting at 500 end with
  // 1499, and the one asked for beyond them is 1500.
  EXPECT_EQ(asked.back(), 1500);

  asked.clear();
  auto stuck = [&](int64_t page, uint64_t) -> Result<std::string> {
    asked.push_back(page);
    return std::string("same");
  };
  st = forEachFetchedPage(stuck, full, keep, 2, kListingBudget, 7);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "paging stopped: page 8 repeats the previous page");
  // The second answer already equals the first, so two fetches are enough, and the message names
  // page 8, the one that repeated.
  EXPECT_EQ(asked, (std::vector<int64_t>{7, 8}));
}

// All pages of one listing share one budget of answer bytes, and the page
// that passes it is refused while it is read, not after.
TEST(ForEachPage, AllPagesOfAListingShareOneBudget) {
  // Pages of about 0.4 MiB, each its own.
  auto page = [](char c) { return Json::array({std::string(400 << 10, c)}).dump(); };
  // 1 MiB is 1048576 bytes. A page is 409600 letters plus brackets and quotes, 409604 bytes, so
  // two pages (819208) fit and the third (1228812) passes the limit.
  const uint64_t budget = uint64_t(1) << 20;
  IssueRig r;
  // Different letters keep the check for repeated pages out of play, leaving the budget as the
  // only reason to stop.
  for (char c : {'a', 'b', 'c'}) r.fake->respond("GET", "/api/v5/x", 200, page(c));
  int taken = 0;
  // With a page size of 1 each one-entry page counts as full, so the walk goes on to the next. The
  // callback sees a page only after it was read whole within the budget.
  Status st = forEachPage(
      r.client, [](int64_t n) { return "/x?page=" + std::to_string(n); },
      [&](const Json&) {
        ++taken;
        return okStatus();
      },
      1, nullptr, budget);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "listing too large: more than 1 MiB");
  // The third page was requested but never reached the callback.
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(r.reqs().size(), 3u);

  // Within the budget the listing is read to its end.
  IssueRig fits;
  // The empty array is shorter than the page size of 1 and ends the listing normally.
  fits.fake->respond("GET", "/api/v5/x", 200, page('a')).respond("GET", "/api/v5/x", 200, "[]");
  EXPECT_TRUE(forEachPage(fits.client, [](int64_t) { return std::string("/x"); }, [](const Json&) { return okStatus(); },
                          1, nullptr, budget)
                  .ok());
}

TEST(CreateIssue, FormRouteUpTo8000Bytes) {
  IssueRig r;
  r.fake->respondJson("POST", "/api/v5/repos/o/r/issues", 201, issueJson("open"));
  CreateIssueOptions o;
  o.title = "T";
  // 8000 bytes is the longest body that still goes out as a form; the JSON route test uses 8001.
  o.body = std::string(8000, 'x');
  o.labels = {"bug", "ui x"};
  // A single assignee is sent twice, as assignee_id and as a one-entry assignee_ids[] list. In the
  // encoded body %5B%5D stands for the brackets.
  o.assigneeIds = {"7"};
  o.assignees = {"ann"};  // names only travel on the JSON route
  o.milestone = 3;
  auto got = createIssue(r.client, Repo{"o", "r", {}}, o);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->number, "5");
  const auto& req = r.reqs().at(0);
  EXPECT_EQ(req.path, "/api/v5/repos/o/r/issues");
  EXPECT_EQ(req.headers.get("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.body, "assignee_id=7&assignee_ids%5B%5D=7&body=" + std::string(8000, 'x') +
                          "&labels%5B%5D=bug&labels%5B%5D=ui+x&milestone=3&title=T");
}

TEST(CreateIssue, FormRouteSendsEmptyTitleAndOnlyTheIdListForTwoAssignees) {
  IssueRig r;
  r.fake->respondJson("POST", "/api/v5/repos/o/r/issues", 201, issueJson("open"));
  CreateIssueOptions o;
  o.assigneeIds = {"7", "8"};
  ASSERT_TRUE(createIssue(r.client, Repo{"o", "r", {}}, o).ok());
  // With two ids the single assignee_id field is dropped. The title is sent even when empty, while
  // unset labels, body and milestone are left out.
  EXPECT_EQ(r.reqs().at(0).body, "assignee_ids%5B%5D=7&assignee_ids%5B%5D=8&title=");
}

TEST(CreateIssue, JsonRouteGoesToTheOwnerPathWithSortedKeys) {
  IssueRig r;
  r.fake->respondJson("POST", "/api/v5/repos/o/issues", 201, issueJson("open"));
  CreateIssueOptions o;
  o.title = "T";
  // One byte past the form limit moves the request to the JSON route. The path there ends at the
  // owner, so the repository name travels in the body.
  o.body = std::string(8001, 'y');
  o.assigneeIds = {"7", "8"};
  o.labels = {"bug", "ui"};
  o.milestone = 3;
  auto got = createIssue(r.client, Repo{"o", "r", {}}, o);
  ASSERT_TRUE(got.ok()) << got.error().message();
  const auto& req = r.reqs().at(0);
  EXPECT_EQ(req.path, "/api/v5/repos/o/issues");
  EXPECT_EQ(req.headers.get("Content-Type"), "application/json");
  // Lists are joined with commas into one string on this route, so two ids become "7,8", while the
  // milestone stays a number.
  EXPECT_EQ(req.body, R"({"assignee":"7,8","body":")" + std::string(8001, 'y') +
                          R"(","labels":"bug,ui","milestone":3,"repo":"r","title":"T"})");
}

TEST(CreateIssue, AnyExtraFieldTakesTheJsonRoute) {
  IssueRig r;
  r.fake->respondJson("POST", "/api/v5/repos/o/issues", 201, issueJson("open"));
  CreateIssueOptions o;
  o.title = "T";
  o.assignees = {"ann", "bob"};
  // Names win over ids on the JSON route: assignee becomes "ann,bob" and the id 7 appears nowhere
  // in the body.
  o.assigneeIds = {"7"};
  o.securityHole = "true";
  o.templatePath = ".quarvel/ISSUE_TEMPLATE/bug.md";
  o.issueType = "bug";
  o.issueSeverity = "high";
  // The keys inside a custom field are sorted too, so id comes before value although it was given
  // second.
  o.customFields = {{{"value", "x"}, {"id", 12}}};
  ASSERT_TRUE(createIssue(r.client, Repo{"o", "r", {}}, o).ok());
  EXPECT_EQ(r.reqs().at(0).body,
            R"({"assignee":"ann,bob","custom_fields":[{"id":12,"value":"x"}],"issue_severity":"high",)"
            R"("issue_type":"bug","repo":"r","security_hole":"true",)"
            R"("template_path":".quarvel/ISSUE_TEMPLATE/bug.md","title":"T"})");

  // Each function sets just one of the five extra fields, showing that any of them alone is enough
  // to leave the form route, even with no long body.
  for (auto set : std::vector<void (*)(CreateIssueOptions&)>{
           [](CreateIssueOptions& c) { c.securityHole = "1"; }, [](CreateIssueOptions& c) { c.templatePath = "t"; },
           [](CreateIssueOptions& c) { c.issueType = "t"; }, [](CreateIssueOptions& c) { c.issueSeverity = "s"; },
           [](CreateIssueOptions& c) { c.customFields = {{}}; }}) {
    // A new rig for each field keeps the request under test at index 0.
    IssueRig one;
    one.fake->respondJson("POST", "/api/v5/repos/o/issues", 201, issueJson("open"));
    CreateIssueOptions c;
    set(c);
    ASSERT_TRUE(createIssue(one.client, Repo{"o", "r", {}}, c).ok());
    EXPECT_EQ(one.reqs().at(0).path, "/api/v5/repos/o/issues");
  }
}

TEST(UpdateIssue, PatchesTheOwnerPathWithTheRepositoryInTheForm) {
  IssueRig r;
  r.fake->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("open"));
  r.fake->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("open"));
  UpdateIssueOptions o;
  o.title = "New";
  // Updates send the verb "close", not the state word "closed" that an issue carries when read.
  o.state = "close";
  o.assigneeIds = {"9"};
  o.milestone = 2;
  o.securityHole = "false";
  ASSERT_TRUE(updateIssue(r.client, Repo{"o", "r", {}}, 5, o).ok());
  UpdateIssueOptions other;
  // A repository named in the options replaces the one from the Repo argument in the form. The
  // path is unchanged, since it only names the owner.
  other.repo = "elsewhere";
  other.labels = {"a", "b"};
  ASSERT_TRUE(updateIssue(r.client, Repo{"o", "r", {}}, 5, other).ok());
  EXPECT_EQ(r.reqs()[0].body,
            "assignee_id=9&assignee_ids%5B%5D=9&milestone=2&repo=r&security_hole=false&state=close&title=New");
  EXPECT_EQ(r.reqs()[1].body, "labels%5B%5D=a&labels%5B%5D=b&repo=elsewhere");
}

// Closing and reopening first read the issue, then send the update. If the update's answer already
// shows the wanted state, that makes two requests; otherwise the issue is read once more, and that
// third answer decides between success and the "still open" or "still closed" error.
TEST(CloseAndReopen, ReadUpdateVerify) {
  struct Case {
    const char* name;
    bool close;
    std::vector<std::string> states;  // update answer, then the second read
    size_t requests;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"closed at once", true, {"closed"}, 2, ""},
      {"closed after a re-read", true, {"open", "CLOSED"}, 3, ""},
      {"still open", true, {"open", "open"}, 3, "issue #5 is still open after close request"},
      {"reopened at once", false, {"REOPEN"}, 2, ""},
      {"still closed", false, {"closed", "close"}, 3, "issue #5 is still closed after reopen request"},
  };
  for (const auto& c : cases) {
    IssueRig r;
    // The issue starts in the state opposite to the one asked for.
    r.fake->respondJson("GET", kIssue5, 200, issueJson(c.close ? "open" : "closed"));
    r.fake->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson(c.states[0]));
    // Queued only for cases that need the second read. It must come after the first GET answer,
    // because both are served from the same path.
    if (c.states.size() > 1) r.fake->respondJson("GET", kIssue5, 200, issueJson(c.states[1]));
    auto got = c.close ? closeIssue(r.client, Repo{"o", "r", {}}, 5) : reopenIssue(r.client, Repo{"o", "r", {}}, 5);
    EXPECT_EQ(r.reqs().size(), c.requests) << c.name;
    if (c.error.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(got.ok()) << c.name << ": " << got.error().message();
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().message(), c.error);
    }
    // Request 1 is the update. It sends the title from the first read along with the new state.
    EXPECT_EQ(r.reqs().at(1).body, std::string("repo=r&state=") + (c.close ? "close" : "reopen") +
                                       "&title=Crash+on+start")
        << c.name;
  }
}

// The first read and the verifying read each put their own prefix before the API message, while an
// error from the update itself is passed on as it is. The prefix must not hide the API error,
// which findApi still returns.
TEST(CloseAndReopen, FailuresNameTheStepAndKeepTheApiError) {
  IssueRig r;
  r.fake->respond("GET", kIssue5, 404, R"({"message":"Not Found"})");
  auto got = closeIssue(r.client, Repo{"o", "r", {}}, 5);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "failed to get issue: HTTP 404: Not Found");
  EXPECT_EQ(got.error().findApi()->statusCode, 404);

  IssueRig v;
  v.fake->respondJson("GET", kIssue5, 200, issueJson("closed"));
  // The update is accepted but its answer still says closed, which leads to the verifying read
  // that fails with 403.
  v.fake->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("closed"));
  v.fake->respond("GET", kIssue5, 403, R"({"message":"Forbidden"})");
  auto again = reopenIssue(v.client, Repo{"o", "r", {}}, 5);
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().message().starts_with("failed to verify issue reopen state: ")) << again.error().message();

  IssueRig u;
  u.fake->respondJson("GET", kIssue5, 200, issueJson("open"));
  u.fake->respond("PATCH", "/api/v5/repos/o/issues/5", 409, R"({"message":"Conflict"})");
  auto upd = closeIssue(u.client, Repo{"o", "r", {}}, 5);
  ASSERT_FALSE(upd.ok());
  EXPECT_EQ(upd.error().message(), "HTTP 409: Conflict");  // unchanged
}

TEST(IssueStates, WordsAndCase) {
  // Words are compared without regard to case, and both the verb and the state form count: close
  // and closed, open and reopen.
  Issue i;
  for (auto s : {"closed", "Close", "CLOSED"}) {
    i.state = s;
    EXPECT_TRUE(isIssueClosed(i)) << s;
    EXPECT_FALSE(isIssueOpen(i)) << s;
  }
  for (auto s : {"open", "Reopen"}) {
    i.state = s;
    EXPECT_TRUE(isIssueOpen(i)) << s;
    EXPECT_FALSE(isIssueClosed(i)) << s;
  }
  // Unknown words are neither open nor closed, so one check cannot stand in for the negation of
  // the other. Blanks are not trimmed, which makes "closed " unknown.
  for (auto s : {"", "progressing", "closed "}) {
    i.state = s;
    EXPECT_FALSE(isIssueOpen(i) || isIssueClosed(i)) << s;
  }
}

TEST(AddIssueLabels, SendsTheUnionOnceEachAndReturnsTheAnswersLabels) {
  IssueRig r;
  r.fake->respondJson("GET", kIssue5, 200, issueJson("open", {"bug", "ui"}));
  r.fake->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("open", {"bug", "ui", "Bug", "docs"}));
  // "ui" is already on the issue and "docs" is given twice, so both are sent once. Names are
  // compared exactly, which keeps "Bug" beside "bug". Existing labels come first, then the new
  // ones in the order given.
  auto got = addIssueLabels(r.client, Repo{"o", "r", {}}, 5, {"ui", "Bug", "docs", "docs"});
  ASSERT_TRUE(got.ok()) << got.error().message();
  ASSERT_EQ(got->size(), 4u);
  EXPECT_EQ((*got)[3].name, "docs");
  // One read and one update: the returned labels come from the update's answer, without another
  // read.
  ASSERT_EQ(r.reqs().size(), 2u);
  EXPECT_EQ(r.reqs()[1].body,
            "labels%5B%5D=bug&labels%5B%5D=ui&labels%5B%5D=Bug&labels%5B%5D=docs&repo=r&title=Crash+on+start");
}

TEST(RemoveIssueLabel, Paths) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::string remove;
    std::function<void(FakeTransport&)> more;  // answers after the first read
    std::vector<std::string> trace;
    std::string error;
  };
  const std::string get = "GET /api/v5/repos/o/r/issues/5";
  // Removal reads the issue and stops there if the label is absent. The only label is removed by
  // clearing with DELETE; otherwise the remaining names are sent with PUT. A further read verifies
  // the result. If PUT fails, or that read still shows the label, the issue update (PATCH) is
  // tried and verified in turn.
  const std::vector<Case> cases = {
      {"not on the issue", {"bug"}, "docs", [](FakeTransport&) {}, {get}, ""},
      {"the only label",
       {"bug"},
       "bug",
       [](FakeTransport& f) {
         f.respond("DELETE", "/api/v5/repos/o/r/issues/5/labels", 204);
         f.respondJson("GET", kIssue5, 200, issueJson("open"));
       },
       {get, "DELETE /api/v5/repos/o/r/issues/5/labels", get},
       ""},
      {"one of several",
       {"bug", "ui", "docs"},
       "ui",
       [](FakeTransport& f) {
         // The empty array in this answer is not taken as the issue's labels; the read that
         // follows decides.
         f.respondJson("PUT", "/api/v5/repos/o/r/issues/5/labels", 200, Json::array());
         f.respondJson("GET", kIssue5, 200, issueJson("open", {"bug", "docs"}));
       },
       {get, "PUT /api/v5/repos/o/r/issues/5/labels", get},
       ""},
      {"label endpoint refused: issue update instead",
       {"bug", "ui"},
       "ui",
       [](FakeTransport& f) {
         // A refused PUT is not reported to the caller as long as the update that replaces it
         // works.
         f.respond("PUT", "/api/v5/repos/o/r/issues/5/labels", 404, R"({"message":"Not Found"})");
         f.respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("open", {"bug"}));
         f.respondJson("GET", kIssue5, 200, issueJson("open", {"bug"}));
       },
       {get, "PUT /api/v5/repos/o/r/issues/5/labels", "PATCH /api/v5/repos/o/issues/5", get},
       ""},
      {"label endpoint ignored: verified, then issue update",
       {"bug", "ui"},
       "ui",
       [](FakeTransport& f) {
         f.respondJson("PUT", "/api/v5/repos/o/r/issues/5/labels", 200, Json::array());
         // The PUT was answered with 200, yet the label is still there, so success is judged by
         // this read and not by the status.
         f.respondJson("GET", kIssue5, 200, issueJson("open", {"bug", "ui"}));
         f.respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("open", {"bug"}));
         f.respondJson("GET", kIssue5, 200, issueJson("open", {"bug"}));
       },
       {get, "PUT /api/v5/repos/o/r/issues/5/labels", get, "PATCH /api/v5/repos/o/issues/5", get},
       ""},
      {"exact match removes docs, the check ignores case and finds Docs",
       {"docs", "Docs"},
       "docs",
       [](FakeTransport& f) {
         f.respondJson("PUT", "/api/v5/repos/o/r/issues/5/labels", 200, Json::array());
         f.respondJson("GET", kIssue5, 200, issueJson("open", {"Docs"}));
         // The update is the last resort: when the read after it still finds the label, the call
         // gives up with an error instead of trying again.
         f.respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("open", {"Docs"}));
         f.respondJson("GET", kIssue5, 200, issueJson("open", {"Docs"}));
       },
       {get, "PUT /api/v5/repos/o/r/issues/5/labels", get, "PATCH /api/v5/repos/o/issues/5", get},
       "label \"docs\" is still present after removal"},
      {"clearing fails",
       {"bug"},
       "bug",
       [](FakeTransport& f) {
         // Clearing has no second route. A failed DELETE ends the call at once with the API error
         // unchanged, and no verifying read follows.
         f.respond("DELETE", "/api/v5/repos/o/r/issues/5/labels", 409, R"({"message":"Conflict"})");
       },
       {get, "DELETE /api/v5/repos/o/r/issues/5/labels"},
       "HTTP 409: Conflict"},
      {"verification read fails",
       {"bug"},
       "bug",
       [](FakeTransport& f) {
         f.respond("DELETE", "/api/v5/repos/o/r/issues/5/labels", 204);
         // The DELETE itself succeeded, but a removal that cannot be verified is reported as a
         // failure.
         f.respond("GET", kIssue5, 404, R"({"message":"Not Found"})");
       },
       {get, "DELETE /api/v5/repos/o/r/issues/5/labels", get},
       "failed to verify issue labels: HTTP 404: Not Found"},
  };
  for (const auto& c : cases) {
    IssueRig r;
    r.fake->respondJson("GET", kIssue5, 200, issueJson("open", c.labels));
    // The first read must be queued before these answers, since later ones for the same GET path
    // wait behind it.
    c.more(*r.fake);
    Status st = removeIssueLabel(r.client, Repo{"o", "r", {}}, 5, c.remove);
    EXPECT_EQ(r.trace(), c.trace) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(st.ok()) << c.name << ": " << st.error().message();
    } else {
      ASSERT_FALSE(st.ok()) << c.name;
      EXPECT_EQ(st.error().message(), c.error) << c.name;
    }
    // Together with the trace, this shows that each scripted answer was used.
    EXPECT_EQ(r.fake->pending(), 0u) << c.name;
  }
}

TEST(RemoveIssueLabel, BothRoutesKeepTheRemainingNamesInOrder) {
  IssueRig r;
  r.fake->respondJson("GET", kIssue5, 200, issueJson("open", {"bug", "ui", "docs"}));
  // Forces the fallback, so that one call shows the bodies of both routes.
  r.fake->respond("PUT", "/api/v5/repos/o/r/issues/5/labels", 500, R"({"message":"boom"})");
  r.fake->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("open", {"bug", "docs"}));
  r.fake->respondJson("GET", kIssue5, 200, issueJson("open", {"bug", "docs"}));
  ASSERT_TRUE(removeIssueLabel(r.client, Repo{"o", "r", {}}, 5, "ui").ok());
  // The label endpoint takes a JSON array, while the issue update takes repeated form fields and
  // also needs the repository and the title.
  EXPECT_EQ(r.reqs()[1].body, R"({"labels":["bug","docs"]})");
  EXPECT_EQ(r.reqs()[2].body, "labels%5B%5D=bug&labels%5B%5D=docs&repo=r&title=Crash+on+start");
}

TEST(IssueLabels, SetAndClear) {
  IssueRig r;
  r.fake->respondJson("PUT", "/api/v5/repos/o/r/issues/5/labels", 200, Json::array({{{"id", 1}, {"name", "a"}}}));
  r.fake->respond("DELETE", "/api/v5/repos/o/r/issues/5/labels", 204);
  auto set = setIssueLabels(r.client, Repo{"o", "r", {}}, 5, {"a", "b c"});
  ASSERT_TRUE(set.ok()) << set.error().message();
  EXPECT_EQ(set->at(0).name, "a");
  EXPECT_EQ(r.reqs()[0].body, R"({"labels":["a","b c"]})");
  ASSERT_TRUE(clearIssueLabels(r.client, Repo{"o", "r", {}}, 5).ok());
  // Clearing sends no body at all, not an empty list.
  EXPECT_EQ(r.reqs()[1].body, "");
}

TEST(IssueComments, CreateUpdateAndList) {
  IssueRig r;
  r.fake->respondJson("POST", "/api/v5/repos/o/r/issues/5/comments", 201, {{"id", 77}, {"body", "hi"}});
  r.fake->respondJson("PATCH", "/api/v5/repos/o/r/issues/comments/77", 200, {{"id", 77}, {"body", "yo"}});
  r.fake->respondJson("GET", "/api/v5/repos/o/r/issues/5/comments", 200, Json::array());
  auto made = createIssueComment(r.client, Repo{"o", "r", {}}, 5, CommentBody{"hi"});
  ASSERT_TRUE(made.ok()) << made.error().message();
  EXPECT_EQ(made->id, 77);
  // A comment is updated by its own id under the repository, without the issue number. The id is
  // passed as text here, although the answer above holds it as a number.
  ASSERT_TRUE(updateIssueComment(r.client, Repo{"o", "r", {}}, "77", CommentBody{"yo"}).ok());
  ListIssueCommentsOptions o;
  o.page = 2;
  o.perPage = 10;
  auto list = listIssueComments(r.client, Repo{"o", "r", {}}, 5, o);
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->present());
  EXPECT_EQ(r.reqs()[0].body, R"({"body":"hi"})");
  EXPECT_EQ(r.reqs()[1].body, R"({"body":"yo"})");
  // The single-page call keeps the caller's page size; only the call that reads all pages replaces
  // it with 100.
  EXPECT_EQ(r.reqs()[2].query, "page=2&per_page=10");
}

TEST(IssuePullRequests, ModeOneOnly) {
  IssueRig r;
  for (int i = 0; i < 3; ++i)
    r.fake->respondJson("GET", "/api/v5/repos/o/r/issues/5/pull_requests", 200, Json::array({{{"number", 9}}}));
  // Mode is sent only when it is 1. Other values are dropped without an error and give the plain
  // request.
  for (int64_t mode : {1, 0, 2}) {
    auto got = getIssuePullRequests(r.client, Repo{"o", "r", {}}, 5, mode);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->at(0).number, 9);
  }
  EXPECT_EQ(r.reqs()[0].query, "mode=1");
  EXPECT_EQ(r.reqs()[1].query, "");
  EXPECT_EQ(r.reqs()[2].query, "");
}

// Values placed in a path can only ever name one segment; numbers below 1 and
// names that would climb out of the resource are refused before sending.
TEST(EndpointPaths, ValuesStayInsideTheirSegment) {
  IssueRig r;
  // In a path a blank becomes %20, where a query uses a plus, and the slash in a label name
  // becomes %2F so that it does not start a new segment.
  r.fake->respond("DELETE", "/api/v5/repos/o/r/labels/needs%20review%2Fui", 204);
  r.fake->respondJson("PATCH", "/api/v5/repos/o/r/issues/comments/..%2F..%2Fpulls%2F1", 200, {{"id", 1}});
  // The number is 2^53 + 1, which a double cannot hold, so any detour through floating point would
  // change the path. An escaped question mark keeps "r?x" from starting a query.
  r.fake->respondJson("GET", "/api/v5/repos/my%20org/r%3Fx/issues/9007199254740993", 200, issueJson("open"));
  ASSERT_TRUE(deleteLabel(r.client, Repo{"o", "r", {}}, "needs review/ui").ok());
  // With its slashes escaped this id is a single segment and is accepted, whereas a value that is
  // just "." or ".." is refused below, because escaping leaves dots as they are.
  ASSERT_TRUE(updateIssueComment(r.client, Repo{"o", "r", {}}, "../../pulls/1", CommentBody{"x"}).ok());
  ASSERT_TRUE(getIssue(r.client, Repo{"my org", "r?x", {}}, 9007199254740993LL).ok());
  EXPECT_EQ(r.reqs().size(), 3u);
  EXPECT_EQ(r.fake->pending(), 0u);

  // No answers are queued here, as none of these calls may reach the transport.
  IssueRig refused;
  EXPECT_FALSE(deleteLabel(refused.client, Repo{"o", "r", {}}, "..").ok());
  EXPECT_FALSE(deleteLabel(refused.client, Repo{"o", "r", {}}, "").ok());
  EXPECT_FALSE(updateIssueComment(refused.client, Repo{"o", "r", {}}, ".", CommentBody{"x"}).ok());
  EXPECT_FALSE(getIssue(refused.client, Repo{"..", "r", {}}, 5).ok());
  for (int64_t n : {0LL, -1LL}) {
    auto got = getIssue(refused.client, Repo{"o", "r", {}}, n);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), "invalid issue number: " + std::to_string(n));
    // A bad number ends with exit code 2.
    EXPECT_EQ(exitCode(&got.error()), 2);
    EXPECT_FALSE(getMilestone(refused.client, Repo{"o", "r", {}}, n).ok());
    // Calls of several steps refuse the number before their first read as well.
    EXPECT_FALSE(closeIssue(refused.client, Repo{"o", "r", {}}, n).ok());
  }
  EXPECT_TRUE(refused.reqs().empty());
}

TEST(Labels, CreateSendsQueryInFixedOrderWithoutBody) {
  IssueRig r;
  r.fake->respondJson("POST", "/api/v5/repos/o/r/labels", 201, {{"id", 4}, {"name", "good first"}});
  r.fake->respondJson("POST", "/api/v5/repos/o/r/labels", 201, {{"id", 5}, {"name", "x"}});
  auto got = createLabel(r.client, Repo{"o", "r", {}}, {"good first", "#ff0000", "Easy & small"});
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->name, "good first");
  ASSERT_TRUE(createLabel(r.client, Repo{"o", "r", {}}, {"x", "", ""}).ok());
  // The order is name, color, description, not sorted by key as in the listing queries. Empty
  // members are left out, as the second request shows.
  EXPECT_EQ(r.reqs()[0].query, "name=good+first&color=%23ff0000&description=Easy+%26+small");
  EXPECT_EQ(r.reqs()[0].body, "");
  EXPECT_EQ(r.reqs()[1].query, "name=x");
}

TEST(Labels, ListPagesOnlyWhenAboveZero) {
  IssueRig r;
  r.fake->respondJson("GET", "/api/v5/repos/o/r/labels", 200, Json::array({{{"id", 1}, {"name", "bug"}}}));
  r.fake->respondJson("GET", "/api/v5/repos/o/r/labels", 200, Json::array());
  // The members are page size, then page number, while the query sorts its keys and puts page
  // first.
  auto got = listRepoLabels(r.client, Repo{"o", "r", {}}, {50, 2});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->at(0).name, "bug");
  ASSERT_TRUE(listRepoLabels(r.client, Repo{"o", "r", {}}, {30, 0}).ok());
  EXPECT_EQ(r.reqs()[0].query, "page=2&per_page=50");
  EXPECT_EQ(r.reqs()[1].query, "per_page=30");
}

TEST(Milestones, Endpoints) {
  IssueRig r;
  // The same milestone answers each call, so it still says open after the update to closed; what
  // matters for the update is the request body.
  Json ms = {{"id", 11}, {"number", 3}, {"title", "v1.0"}, {"state", "open"}, {"due_on", "2025-01-31"}};
  r.fake->respondJson("POST", "/api/v5/repos/o/r/milestones", 201, ms);
  r.fake->respondJson("GET", "/api/v5/repos/o/r/milestones/3", 200, ms);
  r.fake->respondJson("PATCH", "/api/v5/repos/o/r/milestones/3", 200, ms);
  r.fake->respond("DELETE", "/api/v5/repos/o/r/milestones/3", 204);
  r.fake->respondJson("GET", "/api/v5/repos/o/r/milestones", 200, Json::array({ms}));

  CreateMilestoneOptions c;
  c.title = "v1.0";
  c.dueOn = "2025-01-31";
  auto made = createMilestone(r.client, Repo{"o", "r", {}}, c);
  ASSERT_TRUE(made.ok()) << made.error().message();
  EXPECT_EQ(made->number, 3);
  ASSERT_TRUE(getMilestone(r.client, Repo{"o", "r", {}}, 3).ok());
  UpdateMilestoneOptions u;
  u.state = "closed";
  ASSERT_TRUE(updateMilestone(r.client, Repo{"o", "r", {}}, 3, u).ok());
  ASSERT_TRUE(deleteMilestone(r.client, Repo{"o", "r", {}}, 3).ok());
  // The page size of 0 is left out, so only the page number reaches the query.
  auto list = listRepoMilestones(r.client, Repo{"o", "r", {}}, {0, 2});
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->at(0).dueOn, "2025-01-31");

  EXPECT_EQ(r.trace(), (std::vector<std::string>{"POST /api/v5/repos/o/r/milestones",
                                                 "GET /api/v5/repos/o/r/milestones/3",
                                                 "PATCH /api/v5/repos/o/r/milestones/3",
                                                 "DELETE /api/v5/repos/o/r/milestones/3",
                                                 "GET /api/v5/repos/o/r/milestones?page=2"}));
  // Only members that were set are sent, and title stays ahead of due_on: these keys are not
  // sorted, unlike those of the issue's JSON route.
  EXPECT_EQ(r.reqs()[0].body, R"({"title":"v1.0","due_on":"2025-01-31"})");
  EXPECT_EQ(r.reqs()[2].body, R"({"state":"closed"})");
}

}  // namespace
}  // namespace qv::api
