/*
 * Checks how `repo log` and `repo stats` turn flags into a query and the service's answer into
 * text or JSON. Runs go through a stubbed service, and the recorded path and query are compared
 * literally, since the two commands encode and order their parameters differently. Answers with
 * parts left out show what is printed in their place. Usage errors are tested apart, to show that
 * they come before any request.
 */
#include <gtest/gtest.h>

#include "repo_fixtures.h"

namespace qv {
namespace {

using testkit::CmdRunner;

// A null `commit` leaves the key out altogether, which gives an entry with nothing but its sha.
Json commitJson(const std::string& sha, const Json& commit) {
  Json j = {{"sha", sha}};
  if (!commit.is_null()) j["commit"] = commit;
  return j;
}

TEST(RepoLog, OneLinePerCommit) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  // The three entries cover a sha cut to 8 characters, one shorter than that, and absent dates,
  // which print as "unknown". Of a longer message the first line is shown; without a commit object
  // the title is empty.
  Json list = Json::array({
      commitJson("0123456789abcdef", {{"message", "Add parser\n\nLong text"},
                                      {"author", {{"name", "A"}, {"date", "2026-03-04T23:30:00+08:00"}}}}),
      commitJson("abc", {{"message", "Short"}, {"author", {{"name", "B"}}}}),
      commitJson("ffffffffff", nullptr),
  });
  r.http->respondJson("GET", "/api/v5/repos/o/r/commits", 200, list);
  auto res = r.run({"repo", "log", "--file", "src/a b.cpp", "-b", "dev", "-L", "5", "--page", "2"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "01234567  2026-03-04  Add parser\n"
            "abc  unknown  Short\n"
            "ffffffff  unknown  \n");
  // The parameters are sorted by key and form-encoded: "src/a b.cpp" becomes src%2Fa+b.cpp. -b is
  // sent as sha and -L as per_page.
  EXPECT_EQ(trace(r), std::vector<std::string>{"GET /api/v5/repos/o/r/commits?page=2&path=src%2Fa+b.cpp&per_page=5&sha=dev"});
}

TEST(RepoLog, EmptyListsAndUsageErrors) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/o/r/commits", 200, Json::array());
  auto none = r.run({"repo", "log", "-R", "o/r"});
  EXPECT_EQ(none.out, "No commits found\n");
  // A null body counts as an empty list, so --json still prints an array that callers can loop
  // over.
  r.http->respondJson("GET", "/api/v5/repos/o/r/commits", 200, Json(nullptr));
  auto json = r.run({"repo", "log", "-R", "o/r", "--json"});
  EXPECT_EQ(json.out, "[]\n");
  // Without flags the command asks for page 1 with 30 entries.
  EXPECT_EQ(trace(r)[0], "GET /api/v5/repos/o/r/commits?page=1&per_page=30");

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The last case breaks both rules and gets the message about --limit, which is checked first.
  const Case cases[] = {
      {{"--limit", "0"}, "--limit must be greater than 0"},
      {{"--page", "0"}, "--page must be greater than 0"},
      {{"--limit", "0", "--page", "-1"}, "--limit must be greater than 0"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"repo", "log", "-R", "o/r"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = testkit::runQv(args);  // not even signed in: the checks come first
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
  }
}

// "abcdefgé" has 9 bytes, as é takes two. A cut at 8 would split it, so the cut moves back to 7
// and the output stays valid UTF-8.
TEST(RepoLog, ShortShaIsCutAtACharacterBoundary) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/o/r/commits", 200, Json::array({commitJson("abcdefgé", nullptr)}));
  auto res = r.run({"repo", "log", "-R", "o/r"});
  EXPECT_EQ(res.out, "abcdefg  unknown  \n");
}

TEST(RepoStats, QueryAndTable) {
  CmdRunner r;
  r.login();
  // The table is filled from "statistics"; the "commits" list shows up only in the JSON output.
  Json stats = {{"total", 12},
                {"commits", Json::array({{{"author", "alice"}, {"commits", 9}}})},
                {"statistics", Json::array({{{"author", "alice"}, {"additions", 120}, {"deletions", 30}, {"total", 150}},
                                            {{"author", "a-very-long-author-name-x"}, {"additions", 1}, {"deletions", 0}, {"total", 1}}})}};
  r.http->respondJson("GET", "/api/v5/o/r/repository/commit_statistics", 200, stats);
  // The date 2026-13-45 passes because its shape is checked and not the calendar; it goes to the
  // service as typed.
  auto res = r.run({"repo", "stats", "-R", "o/r", "-b", "main", "--until", "2026-13-45"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Numbers are aligned to the right. The 25-character author is not cut but pushes the numbers of
  // its row to the right.
  EXPECT_EQ(res.out,
            "\nTotal commits: 12\n\nBy Author:\n\n"
            "Author                Additions  Deletions      Total\n" +
                std::string(52, '-') +
                "\n"
                "alice                       120         30        150\n"
                "a-very-long-author-name-x          1          0          1\n\n");
  EXPECT_EQ(trace(r), std::vector<std::string>{"GET /api/v5/o/r/repository/commit_statistics?branch_name=main&until=2026-13-45"});

  // Without "statistics" in the answer the author table is left out, heading included.
  r.http->respondJson("GET", "/api/v5/o/r/repository/commit_statistics", 200, {{"total", 0}});
  auto self = r.run({"repo", "stats", "-R", "o/r", "-b", "feature/x", "-a", "bob", "--only-self", "--since", "2026-01-01"});
  EXPECT_EQ(self.out, "\nTotal commits: 0\n\n");
  // The parameters keep a fixed order here, with branch_name before author, and the slash of the
  // branch stays unencoded.
  EXPECT_EQ(trace(r)[1],
            "GET /api/v5/o/r/repository/commit_statistics?branch_name=feature/x&author=bob&only_self=true&since=2026-01-01");

  r.http->respondJson("GET", "/api/v5/o/r/repository/commit_statistics", 200, stats);
  auto json = r.run({"repo", "stats", "-R", "o/r", "-b", "main", "--json"});
  EXPECT_EQ(Json::parse(json.out)["commits"][0]["commits"], 9);
}

// --branch and -R must both be given, and a date needs two digits for month and day, so
// "2026-1-01" is refused.
TEST(RepoStats, Refusals) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-R", "o/r"}, "required flag(s) \"branch\" not set"},
      {{"-b", "main"}, "no repository specified. Use -R owner/repo"},
      {{"-R", "o/r", "-b", "main", "--since", "2026-1-01"}, "--since must be in YYYY-MM-DD format"},
      {{"-R", "o/r", "-b", "main", "--until", "2026-01-1"}, "--until must be in YYYY-MM-DD format"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    r.setBaseRepo("o/r");  // a working copy does not stand in for -R
    std::vector<std::string> args{"repo", "stats"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.exitCode, 2) << c.err;
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_TRUE(r.http->requests().empty());
  }
}

// Left as typed, the branch "a&only_self=true" would add a second parameter, and "#" would cut the
// query short. Both are percent-encoded, and a blank becomes %20, not the "+" that log uses.
TEST(RepoStats, OddValuesCannotChangeTheQuery) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/o/r/repository/commit_statistics", 200, {{"total", 1}});
  auto res = r.run({"repo", "stats", "-R", "o/r", "-b", "a&only_self=true", "-a", "x y#z"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Looks at the query as sent, because a decoded form would hide the difference.
  EXPECT_EQ(r.http->requests()[0].query, "branch_name=a%26only_self%3Dtrue&author=x%20y%23z");
}

}  // namespace
}  // namespace qv
