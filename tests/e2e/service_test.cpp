// The local test service on its own, spoken to through the program's real
// HTTP stack (curl, the proxy hop, TLS with the throw-away CA).
#include <gtest/gtest.h>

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

constexpr const char* kToken = "tok_alice_7f3a9c";

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : proxyEnv_("HTTPS_PROXY", svc_.proxyUrl().c_str()), caEnv_("SSL_CERT_FILE", svc_.caFile().c_str()) {
    noProxy_.set("NO_PROXY", nullptr);
    noProxy_.set("no_proxy", nullptr);
    noProxy_.set("https_proxy", nullptr);
    svc_.addUser("alice", kToken, "Alice Liddell");
    EXPECT_TRUE(svc_.seed(Json::parse(R"({"repos": [{"owner": "alice", "name": "tea"}]})")));
  }

  api::Client client(const std::string& token = kToken, const std::string& host = "api.quarvel.com") {
    return api::Client(api::newHttpClient(std::chrono::seconds(20)), host, token);
  }

  TestService svc_;
  testkit::ScopedEnv proxyEnv_, caEnv_, noProxy_;
};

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
  EXPECT_TRUE(me["id"].is_number_integer());

  struct Case {
    std::string token, message;
  } cases[] = {{"", "access token required"}, {"tok_wrong", "invalid access token"}};
  for (const auto& cs : cases) {
    auto other = client(cs.token);
    Status st = other.rest("GET", "/user", nullptr, nullptr);
    ASSERT_FALSE(st) << cs.token;
    EXPECT_EQ(statusOf(st), 401);
    EXPECT_NE(st.error().message().find(cs.message), std::string::npos) << st.error().message();
    EXPECT_EQ(st.error().message().find("tok_wrong"), std::string::npos);
  }

  // The same service answers under the test host too.
  Json viaTestHost;
  auto t = client(kToken, "api.quarvel.test");
  ASSERT_TRUE(t.rest("GET", "/users/alice", nullptr, &viaTestHost));
  EXPECT_EQ(viaTestHost["login"], "alice");
  EXPECT_EQ(statusOf(t.rest("GET", "/users/nobody", nullptr, nullptr)), 404);
}

TEST_F(ServiceTest, IssuesTakeAFormOnTheRepositoryPathAndJsonOnTheOwnerPath) {
  auto c = client();
  Json created;
  ASSERT_TRUE(c.postForm("/repos/alice/tea/issues",
                         {{"title", {"Cups are chipped"}}, {"body", {"all of them"}}, {"labels[]", {"bug", "ui"}}},
                         &created));
  EXPECT_EQ(created["number"], "1");  // numbers are strings
  EXPECT_EQ(created["state"], "open");
  EXPECT_EQ(created["labels"].size(), 2u);
  EXPECT_EQ(created["user"]["login"], "alice");
  EXPECT_TRUE(api::Issue::fromJson(created)) << created.dump();

  // JSON where a form is due, and a form where JSON is due, are refused.
  Json asJson{{"title", "x"}};
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/tea/issues", &asJson, nullptr)), 400);
  EXPECT_EQ(statusOf(c.postForm("/repos/alice/issues", {{"repo", {"tea"}}, {"title", {"x"}}}, nullptr)), 400);

  Json viaOwner{{"repo", "tea"}, {"title", "Long story"}, {"labels", "bug,docs"}, {"assignee", "alice"}};
  ASSERT_TRUE(c.rest("POST", "/repos/alice/issues", &viaOwner, &created));
  EXPECT_EQ(created["number"], "2");
  EXPECT_EQ(created["assignees"][0]["login"], "alice");

  Json blank{{"repo", "tea"}, {"title", ""}};
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/issues", &blank, nullptr)), 422);

  // Updates go to the owner path with the repository in the form.
  Json updated;
  ASSERT_TRUE(c.patchForm("/repos/alice/issues/1", {{"repo", {"tea"}}, {"state", {"close"}}}, &updated));
  EXPECT_EQ(updated["state"], "closed");
  EXPECT_FALSE(updated["closed_at"].is_null());
  EXPECT_EQ(statusOf(c.patchForm("/repos/alice/issues/1", {{"state", {"reopen"}}}, nullptr)), 400);
  EXPECT_EQ(statusOf(c.patchForm("/repos/alice/issues/99", {{"repo", {"tea"}}}, nullptr)), 404);

  Json list;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/tea/issues?state=all", nullptr, &list));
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
  std::string id = api::formatApiId(comment["id"]);
  Json edit{{"body", "No idea."}};
  ASSERT_TRUE(c.rest("PATCH", "/repos/alice/tea/issues/comments/" + id, &edit, &comment));
  EXPECT_EQ(comment["body"], "No idea.");
  EXPECT_EQ(statusOf(c.patchForm("/repos/alice/tea/issues/comments/" + id, {{"body", {"x"}}}, nullptr)), 400);

  // Labels: created from the query alone, a second time is a conflict; a
  // name with a slash and a blank arrives percent-encoded as one segment.
  ASSERT_TRUE(c.rest("POST", "/repos/alice/tea/labels?name=a%2Fb+c&color=ff0000", nullptr, nullptr));
  EXPECT_EQ(statusOf(c.rest("POST", "/repos/alice/tea/labels?name=a%2Fb+c", nullptr, nullptr)), 409);
  Json names{{"labels", {"a/b c", "tea"}}}, labels;
  ASSERT_TRUE(c.rest("PUT", "/repos/alice/tea/issues/1/labels", &names, &labels));
  EXPECT_EQ(labels.size(), 2u);
  ASSERT_TRUE(c.rest("DELETE", "/repos/alice/tea/labels/a%2Fb%20c", nullptr, nullptr));
  Json issue;
  ASSERT_TRUE(c.rest("GET", "/repos/alice/tea/issues/1", nullptr, &issue));
  ASSERT_EQ(issue["labels"].size(), 1u);
  EXPECT_EQ(issue["labels"][0]["name"], "tea");
  EXPECT_EQ(issue["comments"], 1);

  Json ms{{"title", "v1"}, {"due_on", "2026-07-01"}}, made;
  ASSERT_TRUE(c.rest("POST", "/repos/alice/tea/milestones", &ms, &made));
  EXPECT_EQ(made["number"], 1);
  Json close{{"state", "closed"}};
  ASSERT_TRUE(c.rest("PATCH", "/repos/alice/tea/milestones/1", &close, &made));
  EXPECT_EQ(made["state"], "closed");
  EXPECT_EQ(made["title"], "v1");
  Json bad{{"state", "sideways"}};
  EXPECT_EQ(statusOf(c.rest("PATCH", "/repos/alice/tea/milestones/1", &bad, nullptr)), 422);
  ASSERT_TRUE(c.rest("DELETE", "/repos/alice/tea/milestones/1", nullptr, nullptr));
  EXPECT_EQ(statusOf(c.rest("GET", "/repos/alice/tea/milestones/1", nullptr, nullptr)), 404);
}

TEST_F(ServiceTest, PagesByPageAndPerPage) {
  Json issues = Json::array();
  for (int i = 1; i <= 25; ++i) issues.push_back({{"repo", "alice/tea"}, {"title", "issue " + std::to_string(i)}});
  ASSERT_TRUE(svc_.seed(Json{{"issues", issues}}));
  auto c = client();
  struct Case {
    std::string query;
    size_t count;
    std::string first;
  } cases[] = {{"", 20, "25"}, {"?per_page=10&page=3", 5, "5"}, {"?per_page=100", 25, "25"}, {"?page=9", 0, ""}};
  for (const auto& cs : cases) {
    Json page;
    ASSERT_TRUE(c.rest("GET", "/repos/alice/tea/issues" + cs.query, nullptr, &page)) << cs.query;
    EXPECT_EQ(page.size(), cs.count) << cs.query;
    if (cs.count) {
      EXPECT_EQ(page[0]["number"], cs.first) << cs.query;
    }
  }
  EXPECT_EQ(statusOf(c.rest("GET", "/repos/alice/tea/issues?page=0", nullptr, nullptr)), 400);
  EXPECT_EQ(statusOf(c.rest("GET", "/repos/alice/tea/issues?per_page=x", nullptr, nullptr)), 400);
}

TEST_F(ServiceTest, RecordsEveryRequestWithItsHeadersAndBody) {
  auto c = client();
  ASSERT_TRUE(c.postForm("/repos/alice/tea/issues", {{"title", {"Tea time"}}}, nullptr));
  (void)c.rest("GET", "/repos/alice/tea/issues?state=all&search=tea+time", nullptr, nullptr);
  auto log = svc_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/api/v5/repos/alice/tea/issues");
  EXPECT_EQ(log[0].body, "title=Tea+time");
  EXPECT_EQ(log[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[0].header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(log[1].query, "state=all&search=tea+time");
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
  EXPECT_EQ(svc_.requests("GET", "/api/v5/user").size(), 3u);

  // An answer cut off after its status is reported, never asked again.
  svc_.clearRequests();
  svc_.scriptFaults("GET", "/api/v5/user", {Fault::dropped()});
  Status cut = c.rest("GET", "/user", nullptr, &me);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message().starts_with("failed to read response: ")) << cut.error().message();
  EXPECT_EQ(svc_.requests("GET", "/api/v5/user").size(), 1u);

  // A fault for one method leaves the others alone; a status of 0 delays only.
  svc_.scriptFaults("POST", "/api/v5/user", {Fault::answer(500)});
  svc_.scriptFaults("", "/api/v5/users/alice", {Fault::delayed(300)});
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.rest("GET", "/users/alice", nullptr, &me));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  ASSERT_TRUE(c.rest("GET", "/user", nullptr, &me));

  // Out of retries, the last fault answer is what the caller sees.
  svc_.clearFaults();
  svc_.scriptFaults("GET", "/api/v5/repos/alice/tea", {Fault::answer(409, "", R"({"message":"busy"})")});
  Status st = c.rest("GET", "/repos/alice/tea", nullptr, nullptr);
  EXPECT_EQ(statusOf(st), 409);
  EXPECT_NE(st.error().message().find("busy"), std::string::npos);
}

TEST_F(ServiceTest, ControlEndpointSeedsScriptsAndShowsTheLog) {
  const std::string host = "127.0.0.1:" + std::to_string(svc_.port());
  api::Client control(api::newHttpClient(std::chrono::seconds(20)), host, "");
  auto post = [&](const std::string& what, const std::string& body) {
    return control.rawREST("POST", "https://" + host + "/_control/" + what, api::RequestBody::fromString(body), {});
  };
  ASSERT_TRUE(post("seed", R"({"users": [{"login": "bob", "token": "tok_bob"}]})"));
  EXPECT_FALSE(post("seed", R"({"issues": [{"repo": "nobody/none", "title": "x"}]})"));
  ASSERT_TRUE(post("faults", R"({"method": "GET", "path": "/api/v5/user", "faults": [{"status": 404}]})"));

  auto bob = client("tok_bob");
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

TEST(Harness, RunsTheBinaryWithItsOwnEnvironment) {
  QvSession s;
  RunResult r = s.run({"version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("version"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  r = s.run({"no-such-command"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("no-such-command"), std::string::npos) << r.err;

  // Standard input goes through whole, and the environment is only what was given.
  r = runProcess("/bin/sh", {"-c", "cat; echo \"[$QV_CONFIG_DIR][$USER]\" >&2"}, s.env, "line one\nline two");
  EXPECT_EQ(r.out, "line one\nline two");
  EXPECT_EQ(r.err, "[" + s.configDir() + "][]\n");
}

TEST(Harness, TypesIntoAPseudoTerminalOnceEchoIsOff) {
  QvSession s;
  RunResult r = runInPty("/bin/sh", {"-c", "printf 'Name: '; read n; stty -echo; printf 'Secret: '; read p; stty echo; "
                                           "echo; echo \"hello $n, ${#p} chars\"; [ -t 0 ] && exit 3"},
                         s.env, {{"Name: ", "Alice\n"}, {"Secret: ", "hunter2\n", true}});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.out.find("Alice"), std::string::npos);
  EXPECT_NE(r.out.find("hello Alice, 7 chars"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qv::e2e
