/*
 * Drives `repo create` and `repo delete` against a stubbed service and checks the requests sent,
 * the text printed and the exit codes. Create picks its endpoint from the form of the name and
 * sends a JSON body. Delete passes through name checks, then a dry run or a confirmation, before
 * it sends anything. Refused runs are checked to have left the request list empty, so an added
 * check must come before the first request.
 */
#include <gtest/gtest.h>

#include "repo_fixtures.h"

namespace qv {
namespace {

using repotest::repoJson;
using testkit::CmdRunner;

// A name without "/" goes to the signed-in user's endpoint, one with "/" to that of the
// organisation before it.
TEST(RepoCreate, UserAndOrganisationRepositories) {
  CmdRunner r;
  r.login();
  r.http->respondJson("POST", "/api/v5/user/repos", 201, repoJson("me", "tool"));
  auto plain = r.run({"repo", "create", "tool"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "✓ Created repository me/tool\n  https://quarvel.com/me/tool\n");
  // Bodies are compared as parsed JSON, so key order is free. Without -d the description key is
  // left out, not sent empty.
  EXPECT_EQ(Json::parse(r.http->requests()[0].body),
            Json::parse(R"({"name":"tool","private":false,"auto_init":true})"));

  // The rest after the first "/" is the name, slashes and all.
  r.http->respondJson("POST", "/api/v5/orgs/org/repos", 201, repoJson("org", "a/b", {{"private", true}}));
  auto org = r.run({"repo", "create", "org/a/b", "--private", "-d", "Kit", "--json"});
  ASSERT_EQ(org.exitCode, 0) << org.err;
  EXPECT_EQ(Json::parse(org.out)["full_name"], "org/a/b");
  // Index 1, because both runs share one runner and its request list.
  EXPECT_EQ(Json::parse(r.http->requests()[1].body),
            Json::parse(R"({"name":"a/b","description":"Kit","private":true,"auto_init":true})"));
}

// Both halves of org/repo must be non-empty: "org/" and "/name" are refused instead of falling
// back to a user repository.
TEST(RepoCreate, RefusalsComeAfterTheClientAndBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {{"x", "--public", "--private"}, "cannot use both --public and --private", 2},
      {{"org/"}, "invalid repository name format: org/ (expected 'repo' or 'org/repo')", 2},
      {{"/name"}, "invalid repository name format: /name (expected 'repo' or 'org/repo')", 2},
      {{}, "accepts 1 arg(s), received 0", 2},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    std::vector<std::string> args{"repo", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_TRUE(r.http->requests().empty());
  }
  // Without credentials the client fails first.
  auto unauth = testkit::runQv({"repo", "create", "x", "--public", "--private"});
  // The same flags exit with 2 when signed in; 4 shows that the credentials are looked at before
  // the flags.
  EXPECT_EQ(unauth.exitCode, 4);
}

// No login is set up here on purpose. A dry run still checks the form of the name, so "a/b/c"
// fails with 2 as a real delete would.
TEST(RepoDelete, DryRunNeedsNoTokenAndReportsTheArgument) {
  CmdRunner r;
  auto text = r.run({"repo", "delete", "o/r", "--dry-run"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, "Dry run: would delete repository o/r\n");
  auto json = r.run({"repo", "delete", "o/r", "--dry-run", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The exact text also fixes the order of the keys and the two-blank indentation.
  EXPECT_EQ(json.out, "{\n  \"repository\": \"o/r\",\n  \"action\": \"dry_run\"\n}\n");
  auto bad = r.run({"repo", "delete", "a/b/c", "--dry-run"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err, "Error: invalid repository format: a/b/c\n");
  EXPECT_TRUE(r.http->requests().empty());
}

TEST(RepoDelete, ConfirmationExpectsTheNameAlone) {
  {
    CmdRunner r;
    r.login();
    // Without a prepared answer the run counts as non-interactive and is refused instead of
    // waiting for input.
    auto res = r.run({"repo", "delete", "o/r"});
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_EQ(res.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
    EXPECT_TRUE(r.http->requests().empty());
  }
  {
    CmdRunner r;
    r.login();
    // The full "o/r" is the wrong answer: the prompt wants the part after the slash.
    r.answerPrompt("o/r\n");
    auto res = r.run({"repo", "delete", "o/r"});
    EXPECT_EQ(res.exitCode, 2);
    // The warning and the question go to standard error, which keeps standard output free for the
    // result.
    EXPECT_EQ(res.err,
              "! This will delete o/r permanently.\nType the repository name to confirm: "
              "Error: confirmation did not match expected value\n");
    EXPECT_TRUE(r.http->requests().empty());
  }
  {
    CmdRunner r;
    r.login();
    r.answerPrompt("r\n");
    // The answer for DELETE is needed in this block alone, as the two runs above stop before the
    // request.
    r.http->respond("DELETE", "/api/v5/repos/o/r", 204);
    auto res = r.run({"repo", "delete", "o/r"});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, "✗ Deleted repository o/r\n");
    EXPECT_EQ(trace(r), std::vector<std::string>{"DELETE /api/v5/repos/o/r"});
  }
}

// --yes replaces the question, also together with --json. A 403 from the service exits with 4, the
// same code as a run without credentials.
TEST(RepoDelete, YesWithJsonAndServiceFailure) {
  CmdRunner r;
  r.login();
  r.http->respond("DELETE", "/api/v5/repos/o/r", 204);
  auto ok = r.run({"repo", "delete", "o/r", "--yes", "--json"});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(Json::parse(ok.out), Json::parse(R"({"repository":"o/r","action":"deleted"})"));

  // Set after the first run, so that run was answered with the 204.
  r.http->respondJson("DELETE", "/api/v5/repos/o/r", 403, {{"message", "only the owner may delete a repository"}});
  auto denied = r.run({"repo", "delete", "o/r", "-y"});
  EXPECT_EQ(denied.exitCode, 4);
  EXPECT_TRUE(denied.err.starts_with("Error: failed to delete repository: ")) << denied.err;
}

}  // namespace
}  // namespace qv
