// The local test service on its own, spoken to through the program's real
// HTTP stack (curl, the proxy hop, TLS with the throw-away CA).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "api/client.h"
#include "api/http_client.h"
#include "e2e/harness.h"
#include "testkit/service/service.h"
#include "testkit/testkit.h"

namespace qv::e2e {
namespace {

using testsvc::Fault;
using testsvc::TestService;

// Default token of `client()`. One test also expects it, after "Bearer ", in the recorded
// Authorization header.
constexpr const char* kServiceToken = "tok_alice_7f3a9c";

// Sends the real client to the local service through environment variables alone: the proxy
// variable leads its connections there and the certificate variable makes it accept the service's
// certificate. Tests can therefore use the public host names unchanged.
class ServiceTest : public ::testing::Test {
 protected:
  // Both variables take their values from `svc_`, which must already be constructed. Members are
  // initialised in the order of their declaration, not of this list, so `svc_` has to stay
  // declared first.
  ServiceTest() : proxyEnv_("HTTPS_PROXY", svc_.proxyUrl().c_str()), caEnv_("SSL_CERT_FILE", svc_.caFile().c_str()) {
    // Settings from the developer's shell could defeat the redirection: a no-proxy list may exempt
    // the host, and curl prefers the lower-case `https_proxy` to the upper-case one set above.
    noProxy_.set("NO_PROXY", nullptr);
    noProxy_.set("no_proxy", nullptr);
    noProxy_.set("https_proxy", nullptr);
    svc_.addUser("alice", kServiceToken, "Alice Liddell");
    EXPECT_TRUE(svc_.seed(Json::parse(R"({"repos": [{"owner": "alice", "name": "tea"}]})")));
  }

  // Each call builds a separate client, so one test can speak as several users or to another host.
  // Paths are given without the `/api/v5` prefix, which shows up in the recorded requests and is
  // needed when scripting faults.
  api::Client client(const std::string& token = kServiceToken, const std::string& host = "api.quarvel.com") {
    return api::Client(api::newHttpClient(std::chrono::seconds(20)), host, token);
  }

  TestService svc_;
  testkit::ScopedEnv proxyEnv_, caEnv_, noProxy_;
};

// Gives 0 for a success and also for an error without API data. A comparison with 404, say,
// therefore fails in both cases instead of passing by accident.
int statusOf(const Status& st) {
  const ApiErrorData* api = st ? nullptr : st.error().findApi();
  return api ? api->statusCode : 0;
}

TEST_F(ServiceTest, AnswersTheTokensOwnerAndRefusesOtherTokens) {
  auto c = client();
  Json me;
  ASSERT_TRUE(c.rest("GET", "/user", nullptr, &me));
  EXPECT_EQ(me["login"], "alice");
  EXPECT_EQ(me["name"], "Alice Liddell");
  // The service assigns the id, so only its type is checked.
  EXPECT_TRUE(me["id"].is_number_integer());

  // A missing token and an unknown one are both answered with 401, and only the message tells them
  // apart.
  struct Case {
    std::string token, message;
  } cases[] = {{"", "access token required"}, {"tok_wrong", "invalid access token"}};
  for (const auto& cs : cases) {
    auto other = client(cs.token);
    Status st = other.rest("GET", "/user", nullptr, nullptr);
    ASSERT_FALSE(st) << cs.token;
    EXPECT_EQ(statusOf(st), 401);
    EXPECT_NE(st.error().message().find(cs.message), std::string::npos) << st.error().message();
    // The message must not repeat the token that was refused, since error text ends up on screens
    // and in logs.
    EXPECT_EQ(st.error().message().find("tok_wrong"), std::string::npos);
  }

  // The same service answers under the test host too.
  Json viaTestHost;
  auto t = client(kServiceToken, "api.quarvel.test");
  ASSERT_TRUE(t.rest("GET", "/users/alice", nullptr, &viaTestHost));
  EXPECT_EQ(viaTestHost["login"], "alice");
  EXPECT_EQ(statusOf(t.rest("GET", "/users/nobody", nullptr, nullptr)), 404);
}

TEST_F(ServiceTest, IssuesTakeAFormOnTheRepositoryPathAndJsonOnTheOwnerPath) {
  auto c = client();
  Json created;
  // The form sends labels as repeated `labels[]` fields, while the JSON body further down packs
  // them into one comma-separated string.
  ASSERT_TRUE(c.sendForm("POST", "/repos/alice/tea/issues",
                         {{"title", {"Cups are chipped"}}, {"body", {"all of them"}}, {"labels[]", {"bug", "ui"}}},
                         &created));
  EXPECT_EQ(created["number"], "1");  // numbers are strings
  EXPECT_EQ(created["state"], "open");
  EXPECT_EQ(created["labels"].size(), 2u);
  EXPECT_EQ(created["user"]["login"], "alice");
  // Runs the answer through the client's own parser, so a test service whose replies qv could not
  // read would be noticed here.
  EXPECT_TRUE(api::Issue::fromJson(created)) << created.dump();

  // JSON where a form is due, and a form where JSON is due, are refused.
  Json asJson{{"title", "x"}};
  // The fields would do for an issue but the encoding is wrong, hence 400. A correct encoding with
  // an unusable value, such as the blank title below, gives 422.
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/tea/issues", &asJson, nullptr)), 400);
  EXPECT_EQ(statusOf(c.sendForm("POST", "/repos/alice/issues", {{"repo", {"tea"}}, {"title", {"x"}}}, nullptr)), 400);

  Json viaOwner{{"repo", "tea"}, {"title", "Long story"}, {"labels", "bug,docs"}, {"assignee", "alice"}};
  ASSERT_TRUE(c.rest("POST", "/repos/alice/issues", &viaOwner, &created));
  // This is number 2 although two requests were refused in between, so a refused request uses up
  // no number.
  EXPECT_EQ(created["number"], "2");
  EXPECT_EQ(created["assignees"][0]["login"], "alice");

  Json blank{{"repo", "tea"}, {"title", ""}};
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/issues", &blank, nullptr)), 422);

  // Updates go to the owner path with the repository in the form.
  Json updated;
  // The request carries the verb `close` while the answer reports the state `closed`; the two
  // words are not interchangeable.
  ASSERT_TRUE(c.sendForm("PATCH", "/repos/alice/issues/1", {{"repo", {"tea"}}, {"state", {"close"}}}, &updated));
  EXPECT_EQ(updated["state"], "closed");
  EXPECT_FALSE(updated["closed_at"].is_null());
  // Without `repo` in the form the owner path does not say which repository is meant, so this is a
  // bad request. Below, the repository is named but issue 99 does not exist, which gives 404.
  EXPECT_EQ(statusOf(c.sendForm("PATCH", "/repos/alice/issues/1", {{"state", {"reopen"}}}, nullptr)), 400);
  EXPECT_EQ(statusOf(c.sendForm("PATCH", "/repos/alice/issues/99", {{"repo", {"tea"}}}, nullptr)), 404);

  Json list;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/tea/issues?state=all", nullptr, &list));
  // Two issues, so the blank one was not stored. The next listing leaves out `state` and gets open
  // issues only, which drops the closed number 1.
  ASSERT_EQ(list.size(), 2u);
  ASSERT_TRUE(c.rest("GET", "/repos/alice/tea/issues", nullptr, &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["title"], "Long story");
}

TEST_F(ServiceTest, CommentsLabelsAndMilestones) {
  auto c = client();
  ASSERT_TRUE(svc_.seed(Json::parse(R"({"issues": [{"repo": "alice/tea", "title": "Hat"}]})")));
  Json body{{"body", "Why is a raven like a writing desk?"}}, comment;
  ASSERT_TRUE(c.rest("POST", "/repos/alice/tea/issues/1/comments", &body, &comment));
  // The id arrives as JSON and has to become text before it can be part of a path.
  std::string id = api::formatApiId(comment["id"]);
  Json edit{{"body", "No idea."}};
  // A comment is edited by its own id, under `issues/comments/`, without the number of its issue.
  ASSERT_TRUE(c.rest("PATCH", "/repos/alice/tea/issues/comments/" + id, &edit, &comment));
  EXPECT_EQ(comment["body"], "No idea.");
  EXPECT_EQ(statusOf(c.sendForm("PATCH", "/repos/alice/tea/issues/comments/" + id, {{"body", {"x"}}}, nullptr)), 400);

  // Labels: created from the query alone, a second time is a conflict; a
  // name with a slash and a blank arrives percent-encoded as one segment.
  ASSERT_TRUE(c.rest("POST", "/repos/alice/tea/labels?name=a%2Fb+c&color=ff0000", nullptr, nullptr));
  // The colour is left out this time, yet it is still a conflict: the name alone identifies a
  // label.
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/tea/labels?name=a%2Fb+c", nullptr, nullptr)), 409);
  // The label `tea` was never created on the repository, but putting it on the issue is accepted.
  Json names{{"labels", {"a/b c", "tea"}}}, labels;
  ASSERT_TRUE(c.rest("PUT", "/repos/alice/tea/issues/1/labels", &names, &labels));
  EXPECT_EQ(labels.size(), 2u);
  // In a path the blank has to be written %20, because a plus sign stands for a blank only in
  // queries and forms. The %2F keeps the slash from splitting the name into two segments.
  ASSERT_TRUE(c.rest("DELETE", "/repos/alice/tea/labels/a%2Fb%20c", nullptr, nullptr));
  Json issue;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/tea/issues/1", nullptr, &issue));
  // Deleting the label from the repository also took it off the issue that carried it.
  ASSERT_EQ(issue["labels"].size(), 1u);
  EXPECT_EQ(issue["labels"][0]["name"], "tea");
  EXPECT_EQ(issue["comments"], 1);

  Json ms{{"title", "v1"}, {"due_on", "2026-07-01"}}, made;
  ASSERT_TRUE(c.rest("POST", "/repos/alice/tea/milestones", &ms, &made));
  // Milestone numbers are integers, unlike the issue numbers, which are strings.
  EXPECT_EQ(made["number"], 1);
  Json close{{"state", "closed"}};
  ASSERT_TRUE(c.rest("PATCH", "/repos/alice/tea/milestones/1", &close, &made));
  EXPECT_EQ(made["state"], "closed");
  // The update sent only the state, so fields that are not mentioned keep their values.
  EXPECT_EQ(made["title"], "v1");
  Json bad{{"state", "sideways"}};
  EXPECT_EQ(statusOf(c.rest("PATCH", "/repos/alice/tea/milestones/1", &bad, nullptr)), 422);
  ASSERT_TRUE(c.rest("DELETE", "/repos/alice/tea/milestones/1", nullptr, nullptr));
  EXPECT_EQ(statusOf(c.rest("GET", "/repos/alice/tea/milestones/1", nullptr, nullptr)), 404);
}

TEST_F(ServiceTest, PagesByPageAndPerPage) {
  Json issues = Json::array();
  // Each issue is titled with the number it will get, as the service counts up from 1 in the order
  // of the seed.
  for (int i = 1; i <= 25; ++i) issues.push_back({{"repo", "alice/tea"}, {"title", "issue " + std::to_string(i)}});
  ASSERT_TRUE(svc_.seed(Json{{"issues", issues}}));
  auto c = client();
  // Newest first, 20 to a page by default. With 10 to a page, the first two pages hold 25 to 6, so
  // page 3 has five entries and begins with 5. A page past the end is an empty list, not an error.
  struct Case {
    std::string query;
    size_t count;
    std::string first;
  } cases[] = {{"", 20, "25"}, {"?per_page=10&page=3", 5, "5"}, {"?per_page=100", 25, "25"}, {"?page=9", 0, ""}};
  for (const auto& cs : cases) {
    Json page;
    ASSERT_TRUE(c.rest("GET", "/repos/alice/tea/issues" + cs.query, nullptr, &page)) << cs.query;
    EXPECT_EQ(page.size(), cs.count) << cs.query;
    // An empty page has no first entry to look at.
    if (cs.count) {
      EXPECT_EQ(page[0]["number"], cs.first) << cs.query;
    }
  }
  // Pages count from 1, so 0 is refused just as text is; neither falls back to a default.
  EXPECT_EQ(statusOf(c.rest("GET", "/repos/alice/tea/issues?page=0", nullptr, nullptr)), 400);
  EXPECT_EQ(statusOf(c.rest("GET", "/repos/alice/tea/issues?per_page=x", nullptr, nullptr)), 400);
}

TEST_F(ServiceTest, RecordsEveryRequestWithItsHeadersAndBody) {
  auto c = client();
  ASSERT_TRUE(c.sendForm("POST", "/repos/alice/tea/issues", {{"title", {"Tea time"}}}, nullptr));
  (void)c.rest("GET", "/repos/alice/tea/issues?state=all&search=tea+time", nullptr, nullptr);
  auto log = svc_.requests();
  // The fixture seeds the service by direct calls, which leave no requests, so the log holds just
  // these two.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/api/v5/repos/alice/tea/issues");
  // The body is kept as it was sent, with a plus for the blank. The query is recorded in the same
  // raw form, apart from the path and without its question mark.
  EXPECT_EQ(log[0].body, "title=Tea+time");
  EXPECT_EQ(log[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[0].header("Authorization"), std::string("Bearer ") + kServiceToken);
  EXPECT_EQ(log[1].query, "state=all&search=tea+time");
  // Both requests went to this path, so the single match shows that the method is part of the
  // filter.
  EXPECT_EQ(svc_.requests("GET", "/api/v5/repos/alice/tea/issues").size(), 1u);
  svc_.clearRequests();
  EXPECT_TRUE(svc_.requests().empty());
}

TEST_F(ServiceTest, PlaysScriptedFaultsThenAnswersNormally) {
  auto c = client();
  // A rate limit and a server error: the client retries past both.
  svc_.scriptFaults("GET", "/api/v5/user", {Fault::answer(503), Fault::answer(429, "1")});
  Json me;
  ASSERT_TRUE(c.rest("GET", "/user", nullptr, &me));
  EXPECT_EQ(me["login"], "alice");
  // Each scripted fault answers one request, in order: 503, then 429, then the real answer, three
  // requests in all.
  EXPECT_EQ(svc_.requests("GET", "/api/v5/user").size(), 3u);

  // An answer cut off after its status is reported, never asked again.
  svc_.clearRequests();
  svc_.scriptFaults("GET", "/api/v5/user", {Fault::dropped()});
  Status cut = c.rest("GET", "/user", nullptr, &me);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message().starts_with("failed to read response: ")) << cut.error().message();
  // One request means that the client did not repeat the call. The fault was used up, so a second
  // try would have succeeded and hidden the broken answer.
  EXPECT_EQ(svc_.requests("GET", "/api/v5/user").size(), 1u);

  // A fault for one method leaves the others alone; a status of 0 delays only.
  svc_.scriptFaults("POST", "/api/v5/user", {Fault::answer(500)});
  // The GET below meets this fault although no method was named: an empty method matches whatever
  // request comes.
  svc_.scriptFaults("", "/api/v5/users/alice", {Fault::delayed(300)});
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.rest("GET", "/users/alice", nullptr, &me));
  // Only a lower limit is checked, because an upper one would depend on how busy the machine is.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // The 500 scripted for POST on this same path is still waiting, and the GET passes it by.
  ASSERT_TRUE(c.rest("GET", "/user", nullptr, &me));

  // Out of retries, the last fault answer is what the caller sees.
  svc_.clearFaults();
  // There is just one fault, so a second attempt would get the normal answer. Seeing 409 below
  // means that the client took it as final.
  svc_.scriptFaults("GET", "/api/v5/repos/alice/tea", {Fault::answer(409, "", R"({"message":"busy"})")});
  Status st = c.rest("GET", "/repos/alice/tea", nullptr, nullptr);
  EXPECT_EQ(statusOf(st), 409);
  EXPECT_NE(st.error().message().find("busy"), std::string::npos);
}

TEST_F(ServiceTest, ControlEndpointSeedsScriptsAndShowsTheLog) {
  const std::string host = "127.0.0.1:" + std::to_string(svc_.port());
  // The control endpoint is reached at the service's own address and port, and needs no token.
  api::Client control(api::newHttpClient(std::chrono::seconds(20)), host, "");
  auto post = [&](const std::string& what, const std::string& body) {
    return control.rawREST("POST", "https://" + host + "/_control/" + what, api::RequestBody::fromString(body), {});
  };
  ASSERT_TRUE(post("seed", R"({"users": [{"login": "bob", "token": "tok_bob"}]})"));
  // A seed that refers to an unknown repository fails and says so to the caller, instead of being
  // skipped.
  EXPECT_FALSE(post("seed", R"({"issues": [{"repo": "nobody/none", "title": "x"}]})"));
  ASSERT_TRUE(post("faults", R"({"method": "GET", "path": "/api/v5/user", "faults": [{"status": 404}]})"));

  auto bob = client("tok_bob");
  // bob's token is valid; the 404 is the scripted fault. It is used up by this call, so the same
  // request succeeds next.
  EXPECT_EQ(statusOf(bob.rest("GET", "/user", nullptr, nullptr)), 404);
  Json me;
  ASSERT_TRUE(bob.rest("GET", "/user", nullptr, &me));
  EXPECT_EQ(me["login"], "bob");

  auto log = control.rawREST("GET", "https://" + host + "/_control/requests", nullptr, {});
  ASSERT_TRUE(log);
  Json entries = Json::parse(log->body);
  ASSERT_EQ(entries.size(), 2u);  // control requests are not part of the log
  EXPECT_EQ(entries[1]["path"], "/api/v5/user");
  EXPECT_EQ(entries[1]["method"], "GET");
}

// alice/tea backed by git, with a branch of two commits and a pull request of it.
std::string errorOf(const Status& st) { return st ? std::string() : st.error().message(); }

// feature adds brew.md with three lines and rewrites the README from one line to two: 5 additions,
// 1 deletion, 2 files, 2 commits. In quiet the README is null, which deletes it. The first pull
// request becomes number 1 and the second number 2; the second names no base and gets main.
Json gitSeed() {
  return Json::parse(R"({
    "users": [{"login": "bob", "token": "tok_bob", "email": "bob@example.com"}],
    "repos": [{"owner": "alice", "name": "cups", "git": true}],
    "branches": [{"repo": "alice/cups", "name": "feature", "commits": [
        {"message": "Add a brewing guide\n\nSteps for a proper pot.", "author": "bob",
         "files": {"brew.md": "boil\nsteep\npour\n"}},
        {"message": "Name the tea", "files": {"README.md": "# Tea\nDrink it hot.\n"}}]},
      {"repo": "alice/cups", "name": "quiet", "commits": [{"message": "Hush", "files": {"README.md": null}}]}],
    "pulls": [{"repo": "alice/cups", "title": "Brewing", "body": "How to", "head": "feature", "base": "main"},
              {"repo": "alice/cups", "title": "Quieter", "head": "quiet", "user": "bob",
               "zero_stats": true, "body_in": "description", "body": "Described"}]
  })");
}

// Runs git in `dir` and returns its stdout. PATH and HOME are set last and override those in
// `env`; with HOME at `dir`, the developer's personal git settings stay out. A failing command
// fails the test but still returns what it printed.
std::string gitOut(const std::string& dir, const std::vector<std::string>& args, Env env = {}) {
  env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = dir;
  RunResult r = runProcess(gitBinary(), args, env, {}, 60, SIZE_MAX, dir);
  std::string cmd;
  // The command line is put together only for the failure message.
  for (const auto& a : args) cmd += " " + a;
  EXPECT_EQ(r.exitCode, 0) << "git" << cmd << "\n" << r.err << r.out;
  return r.out;
}

TEST_F(ServiceTest, PullRequestCommitsAndChangesComeFromGit) {
  // Comparing the error text with an empty string, rather than testing for success, prints the
  // reason when a seed fails.
  ASSERT_EQ(errorOf(svc_.seed(gitSeed())), "");
  auto c = client();
  Json pr, quiet, commits, files;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/1", nullptr, &pr));
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/2", nullptr, &quiet));
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/1/commits?page=1&per_page=100", nullptr, &commits));
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/1/files.json", nullptr, &files));

  const std::string tip = svc_.branchSha("alice/cups", "feature");
  EXPECT_EQ(pr["head"]["sha"], tip);
  EXPECT_EQ(pr["base"]["sha"], svc_.branchSha("alice/cups", "main"));
  EXPECT_EQ(pr["head"]["repo"]["http_url_to_repo"], "https://quarvel.com/alice/cups.git");
  EXPECT_EQ(pr["head"]["repo"]["default_branch"], "main");
  EXPECT_EQ(pr["body"], "How to");
  EXPECT_EQ(pr["description"], "");
  // Gathering the four counts in one vector shows them all together when one is off.
  EXPECT_EQ((std::vector<int>{pr["additions"], pr["deletions"], pr["changed_files"], pr["commits"]}),
            (std::vector<int>{5, 1, 2, 2}));
  // Set to answer as the service often does: zeros, and the text in description.
  EXPECT_EQ((std::vector<int>{quiet["additions"], quiet["deletions"], quiet["changed_files"], quiet["commits"]}),
            (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(quiet["body"], "");
  EXPECT_EQ(quiet["description"], "Described");

  // Commits are listed oldest first, so the branch tip is the last entry.
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0]["message"], "Add a brewing guide\n\nSteps for a proper pot.");
  EXPECT_EQ(commits[0]["commit"]["author"]["email"], "bob@example.com");
  EXPECT_EQ(commits[0]["author"]["login"], "bob");
  EXPECT_EQ(commits[1]["sha"], tip);
  EXPECT_EQ(commits[1]["commit"]["message"], "Name the tea");

  EXPECT_EQ(files["added_lines"], 5);
  EXPECT_EQ(files["remove_lines"], 1);
  EXPECT_EQ(files["count"], 2);
  EXPECT_EQ(files["diff_refs"]["head_sha"], tip);
  ASSERT_EQ(files["diffs"].size(), 2u);
  // `readme`, and `added` below, refer into `files`. They must not be used once `files` is
  // refilled for the second pull request.
  const Json& readme = files["diffs"][0];
  EXPECT_EQ(readme["old_path"], "README.md");
  EXPECT_EQ(readme["new_path"], "README.md");
  EXPECT_EQ(readme["statistic"], Json::parse(R"({"additions": 2, "deletions": 1})"));
  std::vector<std::string> lines;
  // Turns every diff line into its type and text, so the whole hunk can be compared at once. The
  // hunk header is an entry too, of type `match`.
  for (const auto& l : readme["content"]["text"]) lines.push_back(l["type"].get<std::string>() + " " + l["line_content"].get<std::string>());
  EXPECT_EQ(lines, (std::vector<std::string>{"match @@ -1 +1,2 @@", "old # cups", "new # Tea", "new Drink it hot."}));
  const Json& added = files["diffs"][1];
  EXPECT_EQ(added["old_path"], "");
  EXPECT_EQ(added["new_path"], "brew.md");
  EXPECT_EQ(added["type"], "added");

  // A file deleted: no new path.
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/2/files.json", nullptr, &files));
  ASSERT_EQ(files["diffs"].size(), 1u);
  EXPECT_EQ(files["diffs"][0]["old_path"], "README.md");
  EXPECT_EQ(files["diffs"][0]["new_path"], "");
  EXPECT_EQ(files["remove_lines"], 1);

  // Listing filters by state and branch and keeps to zeros; a second open
  // pull request of the same branches is refused.
  Json list;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls?state=all&direction=asc", nullptr, &list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["number"], 1);
  // The same pull request shows 5 additions when fetched by itself; the listing does not work out
  // the statistics.
  EXPECT_EQ(list[0]["additions"], 0);
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls?head=quiet", nullptr, &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["number"], 2);
  // The open pull request number 2 already goes from quiet to main. Once it was merged or closed,
  // this check would no longer hold.
  EXPECT_EQ(statusOf(c.sendForm("POST", "/repos/alice/cups/pulls", {{"title", {"Again"}}, {"head", {"quiet"}}, {"base", {"main"}}}, nullptr)), 409);
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls?state=merged", nullptr, &list));
  EXPECT_TRUE(list.empty());
}

TEST_F(ServiceTest, MergingMovesTheBaseBranchInTheBareRepository) {
  ASSERT_TRUE(svc_.seed(Json::parse(R"({"repos": [{"owner": "alice", "name": "cups", "git": true}]})")));
  const std::string dir = svc_.gitDir("alice/cups");
  auto c = client();
  // Each round uses the method's name for both the branch and the file, so the rounds cannot
  // conflict with one another.
  for (const std::string method : {"merge", "squash", "rebase"}) {
    SCOPED_TRACE(method);
    ASSERT_TRUE(svc_.addCommits("alice/cups", method, {{"Add " + method, {{method + ".txt", "x\n"}}, {}},
                                                       {"More " + method, {{method + ".txt", "x\ny\n"}}, {}}}));
    Json made;
    ASSERT_TRUE(c.sendForm("POST", "/repos/alice/cups/pulls", {{"title", {method}}, {"head", {method}}, {"base", {"main"}}}, &made));
    const std::string path = "/repos/alice/cups/pulls/" + std::to_string(made["number"].get<int>());
    // Taken just before the merge, so that `before..main` later covers exactly what this merge
    // added.
    const std::string before = svc_.branchSha("alice/cups", "main");
    Json ask{{"merge_method", method}}, merged;
    ASSERT_TRUE(c.rest("PUT", path + "/merge", &ask, &merged));
    EXPECT_EQ(merged["state"], "merged");
    EXPECT_TRUE(merged["merged"].get<bool>());
    const std::string after = svc_.branchSha("alice/cups", "main");
    EXPECT_NE(after, before);
    EXPECT_EQ(gitOut(dir, {"show", "main:" + method + ".txt"}), "x\ny\n");
    // A merge commit has both tips as parents; squash one new commit; rebase both commits replayed.
    std::string parents = gitOut(dir, {"rev-list", "--parents", "-n1", "main"});
    // `rev-list --parents` prints the commit followed by its parents, divided by blanks, so the
    // number of blanks is the number of parents.
    EXPECT_EQ(std::count(parents.begin(), parents.end(), ' '), method == "merge" ? 2 : 1) << parents;
    // Counted from the old tip: a merge brings the branch's two commits and the merge commit, 3; a
    // squash brings 1; a rebase brings the two replayed commits.
    EXPECT_EQ(gitOut(dir, {"rev-list", "--count", before + "..main"}), method == "merge" ? "3\n" : method == "squash" ? "1\n" : "2\n");
    // The pull request still shows what it brought in, and merges once only.
    Json commits;
    ASSERT_TRUE(c.rest("GET", path + "/commits", nullptr, &commits));
    EXPECT_EQ(commits.size(), 2u);
    EXPECT_EQ(statusOf(c.rest("PUT", path + "/merge", &ask, nullptr)), 405);
  }

  // Two branches changing the same line: the second merge is a conflict and changes nothing.
  for (const std::string branch : {"left", "right"}) {
    // Both branches are made before either is merged, so each rewrites the README as it stood at
    // the same point of main.
    ASSERT_TRUE(svc_.addCommits("alice/cups", branch, {{branch, {{"README.md", branch + "\n"}}, {}}}));
    ASSERT_TRUE(c.sendForm("POST", "/repos/alice/cups/pulls", {{"title", {branch}}, {"head", {branch}}, {"base", {"main"}}}, nullptr));
  }
  Json ask = Json::object();
  // The loop above used numbers 1 to 3, so left is number 4 and right is 5. Another method in the
  // loop would shift both.
  ASSERT_TRUE(c.rest("PUT", "/repos/alice/cups/pulls/4/merge", &ask, nullptr));
  const std::string tip = svc_.branchSha("alice/cups", "main");
  Status conflict = c.rest("PUT", "/repos/alice/cups/pulls/5/merge", &ask, nullptr);
  EXPECT_EQ(statusOf(conflict), 409);
  EXPECT_EQ(svc_.branchSha("alice/cups", "main"), tip);
  Json five;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/5", nullptr, &five));
  // A failed merge leaves the pull request open, so it can be tried again after the conflict is
  // resolved.
  EXPECT_EQ(five["state"], "open");
}

TEST_F(ServiceTest, DeletesBranchesNamedByOneEncodedSegment) {
  ASSERT_TRUE(svc_.seed(Json::parse(R"({"repos": [{"owner": "alice", "name": "cups", "git": true}],
      "branches": [{"repo": "alice/cups", "name": "fix/handle", "commits": [{"message": "m", "files": {"a": "b"}}]}]})")));
  auto c = client();
  // An unknown branch has an empty sha. Checking first that it is not empty gives the same check
  // after the deletion its meaning.
  ASSERT_FALSE(svc_.branchSha("alice/cups", "fix/handle").empty());
  ASSERT_TRUE(c.rest("DELETE", "/repos/alice/cups/branches/fix%2Fhandle", nullptr, nullptr));
  EXPECT_EQ(svc_.branchSha("alice/cups", "fix/handle"), "");
  EXPECT_EQ(statusOf(c.rest("DELETE", "/repos/alice/cups/branches/fix%2Fhandle", nullptr, nullptr)), 404);
  // The repository's default branch is refused with 422, which sets it apart from a branch that
  // does not exist.
  EXPECT_EQ(statusOf(c.rest("DELETE", "/repos/alice/cups/branches/main", nullptr, nullptr)), 422);
  EXPECT_EQ(statusOf(c.rest("DELETE", "/repos/alice/tea/branches/main", nullptr, nullptr)), 404);  // no git behind it
}

TEST_F(ServiceTest, PullRequestsFromForksFollowTheForksBranch) {
  ASSERT_TRUE(svc_.seed(Json::parse(R"({
    "users": [{"login": "bob", "token": "tok_bob"}],
    "repos": [{"owner": "alice", "name": "cups", "git": true}, {"owner": "bob", "name": "cups", "fork_of": "alice/cups"}],
    "branches": [{"repo": "bob/cups", "name": "idea", "commits": [{"message": "One", "files": {"idea.md": "1\n"}}]}]})")));
  auto c = client("tok_bob");
  // Without `fork_path` the head branch is looked for in alice/cups, which has no branch idea. The
  // next request names the fork and succeeds.
  EXPECT_EQ(statusOf(c.sendForm("POST", "/repos/alice/cups/pulls", {{"title", {"Idea"}}, {"head", {"idea"}}, {"base", {"main"}}}, nullptr)), 422);
  Json pr;
  ASSERT_TRUE(c.sendForm("POST", "/repos/alice/cups/pulls",
                         {{"title", {"Idea"}}, {"head", {"idea"}}, {"base", {"main"}}, {"fork_path", {"bob/cups"}}}, &pr));
  EXPECT_EQ(pr["head"]["repo"]["full_name"], "bob/cups");
  EXPECT_EQ(pr["head"]["repo"]["http_url_to_repo"], "https://quarvel.com/bob/cups.git");
  EXPECT_EQ(pr["base"]["repo"]["full_name"], "alice/cups");
  EXPECT_EQ(pr["commits"], 1);

  // A clone from the fork's SSH address (rewritten to the bare repository)
  // and a push to its HTTPS address (served by the service, so git may be
  // held to the https transport) reach the pull request.
  testkit::TempDir work;
  Env env = gitRemoteEnv(svc_, GitHttps::Served);
  gitOut(work.path(), {"clone", "--quiet", "--branch", "idea", "git@quarvel.com:bob/cups.git", "wc"}, env);
  testkit::writeFile(work.file("wc/idea.md"), "1\n2\n");
  gitOut(work.file("wc"), {"commit", "--quiet", "-am", "Two"}, env);
  // Set only after the clone: there the SSH address is rewritten to a local path, and git would
  // refuse that transport if https were the only one allowed.
  env["GIT_ALLOW_PROTOCOL"] = "https";
  gitOut(work.file("wc"), {"push", "--quiet", "https://quarvel.com/bob/cups.git", "HEAD:idea"}, env);
  EXPECT_NE(gitOut(work.path(), {"ls-remote", "https://quarvel.com/bob/cups.git", "idea"}, env).find("refs/heads/idea"),
            std::string::npos);
  Json commits;
  // Nothing told the pull request about the push. It reads the fork's branch afresh and so lists
  // the new commit.
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/1/commits", nullptr, &commits));
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[1]["message"], "Two");
  EXPECT_EQ(commits[1]["sha"], svc_.branchSha("bob/cups", "idea"));
}

TEST_F(ServiceTest, InlineCommentsOpenDiscussionsThatTakeReplies) {
  ASSERT_EQ(errorOf(svc_.seed(gitSeed())), "");
  // A second seed, because the comment refers to a pull request that the first one has to create.
  ASSERT_EQ(errorOf(svc_.seed(Json::parse(
                R"({"pull_comments": [{"repo": "alice/cups", "pull": 1, "body": "Looks good", "user": "bob"}]})"))),
            "");
  auto c = client();
  Json outside{{"body", "?"}, {"path", "nope.md"}, {"position", 1}};
  // An inline comment must name a file that is part of the pull request's changes.
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/cups/pulls/1/comments", &outside, nullptr)), 422);
  Json inline_{{"body", "Steep longer"}, {"path", "brew.md"}, {"position", 2}}, note;
  ASSERT_TRUE(c.rest("POST", "/repos/alice/cups/pulls/1/comments", &inline_, &note));
  EXPECT_EQ(note["comment_type"], "DiffNote");
  EXPECT_EQ(note["diff_file"], "brew.md");
  EXPECT_EQ(note["diff_position"], 2);
  const std::string discussion = note["discussion_id"];
  ASSERT_FALSE(discussion.empty());

  Json reply{{"body", "Done"}}, answer;
  ASSERT_TRUE(c.rest("POST", "/repos/alice/cups/pulls/1/discussions/" + discussion + "/comments", &reply, &answer));
  // In the answer to a reply, `id` is that of the discussion, and the new comment's own number is
  // in `noteId`. Code that takes `id` for the comment would pick the wrong one.
  EXPECT_EQ(answer["id"], discussion);
  EXPECT_TRUE(answer["noteId"].is_number_integer());
  EXPECT_EQ(answer["body"], "Done");
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/cups/pulls/1/discussions/nope/comments", &reply, nullptr)), 404);
  Json list, pr;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/1/comments", nullptr, &list));
  // The seeded comment, the inline one and the reply, in that order.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["user"]["login"], "bob");
  EXPECT_EQ(list[0]["comment_type"], "");
  // A plain comment has a discussion of its own, so having a `discussion_id` does not make a
  // comment inline; `comment_type` tells.
  EXPECT_NE(list[0]["discussion_id"], discussion);
  EXPECT_EQ(list[2]["discussion_id"], discussion);
  // The reply was sent without a path and takes the file from the comment that opened the
  // discussion.
  EXPECT_EQ(list[2]["diff_file"], "brew.md");
  ASSERT_TRUE(c.rest("GET", "/repos/alice/cups/pulls/1", nullptr, &pr));
  EXPECT_EQ(pr["comments"], 3);

  // Forcing an approval is for the repository's owner.
  Json force{{"force", true}};
  EXPECT_EQ(statusOf(client("tok_bob").rest("POST", "/repos/alice/cups/pulls/1/review", &force, nullptr)), 403);
  ASSERT_TRUE(c.rest("POST", "/repos/alice/cups/pulls/1/review", &force, nullptr));
  // Reads the count from the service's own data. It is 1, so bob's refused attempt was not
  // counted.
  EXPECT_EQ(svc_.withStore([](testsvc::Store& s) { return s.repo("alice/cups")->pull(1)->forcedApprovals; }), 1);
}

TEST(Harness, RunsTheBinaryWithItsOwnEnvironment) {
  QvSession s;
  RunResult r = s.run({"version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("version"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  r = s.run({"no-such-command"});
  // Unknown commands exit with 2, and the message names the word that was not understood.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("no-such-command"), std::string::npos) << r.err;

  // Standard input goes through whole, and the environment is only what was given.
  r = runProcess("/bin/sh", {"-c", "cat; echo \"[$QV_CONFIG_DIR][$USER]\" >&2"}, s.env, "line one\nline two");
  // The input has no newline at its end, and none may be added or lost on the way.
  EXPECT_EQ(r.out, "line one\nline two");
  // USER is not in the session's environment, so it comes out empty; a value would mean that the
  // caller's environment had leaked in. The configuration directory was given and does appear.
  EXPECT_EQ(r.err, "[" + s.configDir() + "][]\n");
}

TEST(Harness, WorkingCopiesReachTheBareRepositoriesByTheServicesAddresses) {
  QvSession s;
  s.service().addUser("alice", kServiceToken, "Alice");
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"repos": [{"owner": "alice", "name": "cups", "git": true}],
      "issues": [{"repo": "alice/cups", "title": "Chipped"}]})")));
  ASSERT_EQ(s.run({"auth", "login", "--with-token"}, std::string(kServiceToken) + "\n").exitCode, 0);
  const std::string wc = s.workingCopy("alice/cups");
  EXPECT_EQ(s.git(wc, {"config", "user.email"}), "tester@quarvel.test\n");
  // On success the result holds the new tip's sha. The commit is made behind the clone's back, so
  // the fetch has something to bring.
  auto later = s.service().addCommits("alice/cups", "main", {{"Later", {{"b.txt", "b\n"}}, {}}});
  ASSERT_TRUE(later);
  s.git(wc, {"fetch", "--quiet", "origin"});
  EXPECT_EQ(s.git(wc, {"rev-parse", "origin/main"}), *later + "\n");

  // The rewrites show in `git remote get-url`, so qv finds the repository of
  // the working copy only without them.
  EXPECT_EQ(s.git(wc, {"remote", "get-url", "origin"}), s.service().gitDir("alice/cups") + "\n");
  s.cwd = wc;
  // No `-R` and no git environment here: qv has to work out the repository from the working copy's
  // own origin address.
  RunResult r = s.run({"issue", "list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Chipped"), std::string::npos) << r.out;
}

TEST(Harness, TypesIntoAPseudoTerminalOnceEchoIsOff) {
  QvSession s;
  // Each step waits for a prompt and then types its answer. The `true` on the second makes it wait
  // until echo is off as well; typed too early, the secret would be echoed by the terminal and
  // appear in the output.
  RunResult r = runInPty("/bin/sh", {"-c", "printf 'Name: '; read n; stty -echo; printf 'Secret: '; read p; stty echo; "
                                           "echo; echo \"hello $n, ${#p} chars\"; [ -t 0 ] && exit 3"},
                         s.env, {{"Name: ", "Alice\n"}, {"Secret: ", "hunter2\n", true}});
  // The shell exits with 3 only if its standard input is a terminal, so this code proves the
  // pseudo-terminal.
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.out.find("Alice"), std::string::npos);
  // The length of the secret, 7, proves that it arrived whole without the script having to print
  // it.
  EXPECT_NE(r.out.find("hello Alice, 7 chars"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qv::e2e
