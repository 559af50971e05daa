/*
 * Runs `repo view` and `repo list` in a CmdRunner against scripted HTTP answers and compares exit
 * codes, printed text and the requests that went out. An answer has to be scripted with
 * respondJson before the run that needs it, so the calls come in pairs. Logins, answers and the
 * request log belong to one runner, and each test makes its own. Within a test the log keeps
 * growing over several runs, which lets a later check prove that a rejected command sent nothing.
 */
#include <gtest/gtest.h>

#include "repo_fixtures.h"

namespace qv {
namespace {

using repotest::repoJson;
using testkit::CmdRunner;

TEST(RepoView, PrintsTheRepositoryBlock) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/o/r", 200,
                      repoJson("o", "r", {{"id", "77"}, {"description", "Tools"}, {"language", "C++"},
                                          {"stargazers_count", 3}, {"forks_count", 2}, {"open_issues_count", 1}}));
  auto res = r.run({"repo", "view", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "\no/r\n  Tools\n\n  ID: 77\n  Language: C++\n  Stars: 3  Forks: 2  Issues: 1\n"
            "  Default branch: main\n\n  https://quarvel.com/o/r\n\n");

  // Without a description the name block still ends with its empty line; the
  // working copy is the fallback; the language line stays when empty.
  r.setBaseRepo("o/r");
  // No overrides are passed, so ID 42 comes from the record repoJson builds by default; changing
  // that default changes the expected text.
  r.http->respondJson("GET", "/api/v5/repos/o/r", 200, repoJson("o", "r"));
  auto bare = r.run({"repo", "view"});
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_EQ(bare.out,
            "\no/r\n\n  ID: 42\n  Language: \n  Stars: 0  Forks: 0  Issues: 0\n  Default branch: main\n\n"
            "  https://quarvel.com/o/r\n\n");
}

TEST(RepoView, WebWinsOverJsonAndJsonIsTheRecord) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/o/r", 200, repoJson("o", "r"));
  // With both flags given, stdout holds just the browser line, which proves that no JSON was
  // printed beside it.
  auto web = r.run({"repo", "view", "o/r", "--web", "--json"});
  ASSERT_EQ(web.exitCode, 0) << web.err;
  EXPECT_EQ(web.out, "Opening https://quarvel.com/o/r in your browser.\n");
  EXPECT_EQ(r.opened, std::vector<std::string>{"https://quarvel.com/o/r"});

  r.http->respondJson("GET", "/api/v5/repos/o/r", 200, repoJson("o", "r"));
  auto json = r.run({"repo", "view", "o/r", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(Json::parse(json.out)["full_name"], "o/r");
  EXPECT_EQ(Json::parse(json.out)["web_url"], "https://quarvel.com/o/r");
}

TEST(RepoView, MissingRepositoryAndMissingWorkingCopy) {
  CmdRunner r;
  r.login();
  // A 404 becomes exit code 3, and the message puts the requested owner and name before the HTTP
  // text.
  r.http->respondJson("GET", "/api/v5/repos/o/gone", 404, {{"message", "Not Found"}});
  auto gone = r.run({"repo", "view", "o/gone"});
  EXPECT_EQ(gone.exitCode, 3);
  EXPECT_EQ(gone.err, "Error: repository o/gone not found: HTTP 404: Not Found\n");

  // Unlike the first test, setBaseRepo was not called, so the command has no working copy to fall
  // back on and ends as a usage error.
  auto outside = r.run({"repo", "view"});
  EXPECT_EQ(outside.exitCode, 2);
  EXPECT_EQ(outside.err, "Error: not in a git repository\n");
}

TEST(RepoView, SubGroupNameFromAnSshAddressIsOnePathSegment) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/group/sub%2Frepo", 200, repoJson("group", "sub/repo"));
  // The host and the .git ending are dropped; the first path part is the owner and the rest is the
  // name. The slash inside `sub/repo` is sent as %2F, otherwise the service would see one segment
  // too many.
  auto res = r.run({"repo", "view", "git@quarvel.com:group/sub/repo.git", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(trace(r), std::vector<std::string>{"GET /api/v5/repos/group/sub%2Frepo"});
}

TEST(RepoList, LayoutsAndQuery) {
  CmdRunner r;
  r.login();
  // Entry b is private and is still expected in the output of the run with `--visibility public`:
  // the command passes the filter on as a query and prints what comes back.
  Json two = Json::array({repoJson("me", "a", {{"description", "first"}, {"language", "Go"}}),
                          repoJson("me", "b", {{"private", true}})});
  r.http->respondJson("GET", "/api/v5/user/repos", 200, two);
  auto simple = r.run({"repo", "list", "--limit", "50", "--visibility", "public"});
  ASSERT_EQ(simple.exitCode, 0) << simple.err;
  EXPECT_NE(simple.out.find("me/a"), std::string::npos) << simple.out;
  EXPECT_NE(simple.out.find("me/b"), std::string::npos) << simple.out;
  // The query is compared as one string, so the order of its parameters counts too; `--limit 50`
  // arrives as per_page=50.
  EXPECT_EQ(r.http->requests()[0].query, "per_page=50&visibility=public");

  // The table layout and the json layout, with --json alone or with --format json.
  r.http->respondJson("GET", "/api/v5/user/repos", 200, two);
  auto table = r.run({"repo", "list", "--format", "table"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out, simple.out);
  EXPECT_NE(table.out.find("private"), std::string::npos) << table.out;
  // Naming the vector type once is enough for the braced lists after it. The third set shows that
  // `--json` may stand beside `--format json`, whereas `--format table` is refused in the next
  // test.
  for (auto args : {std::vector<std::string>{"--json"}, {"--format", "json"}, {"--json", "--format", "json"}}) {
    r.http->respondJson("GET", "/api/v5/user/repos", 200, two);
    std::vector<std::string> full{"repo", "list"};
    full.insert(full.end(), args.begin(), args.end());
    auto json = r.run(full);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out).size(), 2u);
    EXPECT_EQ(Json::parse(json.out)[1]["full_name"], "me/b");
  }
}

TEST(RepoList, OwnerEmptyAndConflicts) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/orgs/my%20org/repos", 200, Json::array());
  // The owner is trimmed and its inner space escaped, giving my%20org. A limit of 0 leaves
  // per_page out of the request, as the trace below shows.
  auto org = r.run({"repo", "list", "-o", " my org ", "-L", "0"});
  ASSERT_EQ(org.exitCode, 0) << org.err;
  EXPECT_EQ(org.out, "No repositories found\n");

  // A blank owner lists the user's own; an empty listing in JSON is [].
  r.http->respondJson("GET", "/api/v5/user/repos", 200, Json(nullptr));
  // The scripted body is JSON null rather than an array, and it still has to print as an empty
  // list. Without `-L` the request carries per_page=30.
  auto json = r.run({"repo", "list", "-o", "  ", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(trace(r), (std::vector<std::string>{"GET /api/v5/orgs/my%20org/repos", "GET /api/v5/user/repos?per_page=30"}));

  auto clash = r.run({"repo", "list", "--json", "--format", "table"});
  EXPECT_EQ(clash.exitCode, 2);
  EXPECT_EQ(clash.err, "Error: --json cannot be combined with --format unless --format json\n");
  auto bad = r.run({"repo", "list", "--format", "wide"});
  EXPECT_EQ(bad.exitCode, 2);
  // Still the two listings from above: both flag errors were found before anything was sent.
  EXPECT_EQ(r.http->requests().size(), 2u);

  // The same failure is scripted four times so that repeated attempts of this GET meet a 500 as
  // well and the command ends in an error.
  r.http->respondJson("GET", "/api/v5/user/repos", 500, {{"message", "boom"}});
  r.http->respondJson("GET", "/api/v5/user/repos", 500, {{"message", "boom"}});
  r.http->respondJson("GET", "/api/v5/user/repos", 500, {{"message", "boom"}});
  r.http->respondJson("GET", "/api/v5/user/repos", 500, {{"message", "boom"}});
  auto failed = r.run({"repo", "list"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(failed.err.starts_with("Error: failed to list repositories: ")) << failed.err;
}

}  // namespace
}  // namespace qv
