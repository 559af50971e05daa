/*
 * Checks creating and listing pull requests against scripted HTTP answers. Creating gathers title,
 * body and branch from flags, a file or the last commit, sends them as a form and may read the
 * result back; listing builds a query, pages if asked, filters by commit message and prints.
 * Request bodies and URLs are compared as exact text, so a changed default or key order fails
 * here. The usage tests also require that no request was sent.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "pr_fixtures.h"

namespace qv {
namespace {

using prtest::kPulls;
using prtest::prJson;
using testkit::CmdRunner;

TEST(PrCreate, FillsFromTheLastCommitAndPrintsTheNewPullRequest) {
  CmdRunner r;
  prtest::prepare(r);
  // The message has Windows line ends and an indented body. The first line becomes the title, the
  // rest is trimmed to "Details of it", and no carriage return may reach the request.
  r.git->stub("log -1 --pretty=%B", "Add login\r\n\r\n  Details of it\r\n");
  // Replaces the branch lookup with one whose answer ends in a newline, which must be gone from
  // head=feature.
  r.factory.branch = [] { return Result<std::string>(std::string("feature\n")); };
  r.http->respondJson("POST", kPulls, 201, prJson(7, "open", {{"body", "Details of it"}}));
  auto res = r.run({"pr", "create", "-R", "o/r", "--fill"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Created PR #7 in o/r\n  https://quarvel.com/o/r/pulls/7\n");
  // The body is a form with its keys in alphabetical order and spaces written as +. No base was
  // given, so main is used.
  EXPECT_EQ(r.http->requests()[0].body, "base=main&body=Details+of+it&head=feature&title=Add+login");

  // --title wins over the commit's first line; --body-file wins over --body and the commit body.
  testkit::TempDir dir;
  std::string file = dir.path() + "/body.md";
  // The stream is a temporary that is destroyed at the end of this statement, so the text is
  // flushed and the file closed before the command reads it.
  std::ofstream(file) << "\n From the file \n";
  r.http->respondJson("POST", kPulls, 201, prJson(8, "open", {{"body", "From the file"}}));
  auto both = r.run({"pr", "create", "-R", "o/r", "--fill", "-t", "Mine", "-b", "dropped", "--body-file", file,
                     "-H", "topic", "--draft", "--fork", "me/r"});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  // The slash in the fork path is escaped as %2F, and -H replaces the current branch. The draft
  // and fork_path keys appear only when their flags are given, as the first request shows.
  EXPECT_EQ(r.http->requests()[1].body,
            "base=main&body=From+the+file&draft=true&fork_path=me%2Fr&head=topic&title=Mine");
}

TEST(PrCreate, UsageErrorsComeBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  // The order of the checks shows in these rows: the flag conflict is reported although -R is
  // missing, and the missing title is reported before the file that does not exist. Giving both
  // body flags exits with 1, unlike the other rows.
  const Case cases[] = {
      {{"--json", "--web", "-t", "x"}, "cannot use --json with --web", 2},
      {{"-t", "x", "-R", ""}, "no repository specified. Use -R owner/repo", 2},
      {{"-R", "o/r", "--body-file", "/missing/file"}, "title is required. Use --title flag", 2},
      {{"-R", "o/r", "-t", "x", "-b", "y", "--body-file", "f"}, "cannot use both --body and --body-file", 1},
      {{"-R", "o/r", "-t", "x"}, "could not determine current branch. Use --head flag", 2},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    prtest::prepare(r);  // a working copy o/r: create still wants -R
    // HEAD is what git prints instead of a branch name when the checkout is detached, so it must
    // not be sent as the head branch.
    r.factory.branch = [] { return Result<std::string>(std::string("HEAD")); };
    std::vector<std::string> args = {"pr", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n") << c.err;
    EXPECT_EQ(res.exitCode, c.code) << c.err;
    EXPECT_TRUE(r.http->requests().empty()) << c.err;
  }
}

// With --json the body is checked against the service's answer. When the create response lacks it,
// the pull request is read once more, and if it is still missing a warning follows. The pull
// request exists by then, so the exit code stays 0.
TEST(PrCreate, JsonWarnsWhenTheServiceNeverReturnsTheBody) {
  CmdRunner r;
  prtest::prepare(r);
  r.http->respondJson("POST", kPulls, 201, prJson(9));
  r.http->respondJson("GET", prtest::prPath(9), 200, prJson(9));
  auto res = r.run({"pr", "create", "-R", "o/r", "-t", "T", "-b", "B", "-H", "f", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.err,
            "warning: Quarvel create response did not include PR body, and the follow-up read did not return it. "
            "警告：PR 描述未能从远端返回；请运行 `quarvel pr view 9 -R o/r --json` 核验远端 body。\n");
  // The warning goes to stderr, so stdout remains parseable JSON.
  EXPECT_EQ(Json::parse(res.out)["number"], 9);
}

TEST(PrList, PagingFlagsAreCheckedAfterTheRepository) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Zero is refused for --limit but allowed for --page and --per-page, where only negative values
  // are. --paginate walks the pages itself, so it cannot start from a chosen one.
  const Case cases[] = {
      {{"--limit", "0"}, "--limit must be greater than 0"},
      {{"--page", "-1"}, "--page must be greater than or equal to 0"},
      {{"--per-page", "-1"}, "--per-page must be greater than or equal to 0"},
      {{"--paginate", "--page", "2"}, "--paginate cannot be combined with --page"},
      {{"--json", "--format", "table"}, "--json cannot be combined with --format unless --format json"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    // The repository comes from the prepared working copy; listing accepts that, whereas create
    // insists on -R.
    prtest::prepare(r);
    std::vector<std::string> args = {"pr", "list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());
  }
}

// Numbers run upward from `from`, so pages built with prs(100, 100) and prs(200, 100) hold 100 to
// 199 and 200 to 299 without overlap.
Json prs(int from, int count) {
  Json a = Json::array();
  for (int i = 0; i < count; ++i) a.push_back(prJson(from + i));
  return a;
}

TEST(PrList, PageSizeLimitAndPaginate) {
  CmdRunner r;
  prtest::prepare(r);
  // The defaults are 30 per page and open pull requests, with no page parameter at all.
  r.http->respondJson("GET", kPulls + "?per_page=30&state=open", 200, prs(1, 2));
  auto plain = r.run({"pr", "list"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;

  r.http->respondJson("GET", kPulls + "?per_page=10&state=open", 200, prs(1, 10));
  // The service still returns ten; the limit cuts them to five after the read.
  auto cut = r.run({"pr", "list", "--per-page", "10", "--limit", "5", "--json"});
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  EXPECT_EQ(Json::parse(cut.out).size(), 5u);

  r.http->respondJson("GET", kPulls + "?per_page=30&state=open", 200, prs(1, 3));
  auto zero = r.run({"pr", "list", "--per-page", "0", "--json"});  // 0 falls back to the limit
  EXPECT_EQ(Json::parse(zero.out).size(), 3u);

  // Paging asks for 100 at a time. Three full pages suggest there is more, and the fourth with 7
  // entries is short and ends the walk: 3 * 100 + 7 = 307.
  for (int p = 1; p <= 3; ++p)
    r.http->respondJson("GET", kPulls + "?page=" + std::to_string(p) + "&per_page=100&state=all", 200,
                        prs(p * 100, 100));
  r.http->respondJson("GET", kPulls + "?page=4&per_page=100&state=all", 200, prs(400, 7));
  auto all = r.run({"pr", "list", "--paginate", "--state", "all", "--format", "json"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(Json::parse(all.out).size(), 307u);

  for (int p = 1; p <= 2; ++p)
    r.http->respondJson("GET", kPulls + "?page=" + std::to_string(p) + "&per_page=100&state=open", 200,
                        prs(p * 100, 100));
  // The runner counts the requests of all runs so far, so this run's share is found by
  // subtraction.
  size_t before = r.http->requests().size();
  auto limited = r.run({"pr", "list", "--paginate", "--limit", "150", "--json"});
  ASSERT_EQ(limited.exitCode, 0) << limited.err;
  // After two pages there are 200 entries, enough for the limit of 150, so the surplus is cut off
  // and page 3 is never requested.
  EXPECT_EQ(Json::parse(limited.out).size(), 150u);
  EXPECT_EQ(r.http->requests().size() - before, 2u);
  // No scripted answer is left over, so each expected page was really asked for.
  EXPECT_EQ(r.http->pending(), 0u);
}

TEST(PrList, EmptyResultsInEachLayout) {
  CmdRunner r;
  prtest::prepare(r);
  for (const char* format : {"simple", "table"}) {
    r.http->respondJson("GET", kPulls + "?per_page=30&state=open", 200, Json::array());
    auto res = r.run({"pr", "list", "--format", format});
    EXPECT_EQ(res.out, "No pull requests found\n");
  }
  r.http->respondJson("GET", kPulls + "?per_page=30&state=open", 200, Json::array());
  EXPECT_EQ(r.run({"pr", "list", "--json"}).out, "[]\n");
  r.http->respondJson("GET", kPulls + "?page=1&per_page=100&state=open", 200, Json::array());
  // With paging, an empty result is printed as null and not as [], so a script reading this output
  // has to accept both.
  EXPECT_EQ(r.run({"pr", "list", "--json", "--paginate"}).out, "null\n");
}

TEST(PrList, CommitMessageFilterKeepsEachMatchOnce) {
  CmdRunner r;
  prtest::prepare(r);
  r.http->respondJson("GET", kPulls + "?per_page=30&state=open", 200, prs(1, 3));
  // Scripts the first page of commits for one pull request. The lists here are far below 100
  // entries, so no second page is needed.
  auto commitsOf = [&](int n, Json list) {
    r.http->respondJson("GET", prtest::prPath(n) + "/commits?page=1&per_page=100", 200, list);
  };
  // Two commits match in the same pull request, which must still be listed once.
  commitsOf(1, Json::array({{{"sha", "a"}, {"message", "Fix Login page"}}, {{"sha", "b"}, {"message", "fix login"}}}));
  commitsOf(2, Json::array({{{"sha", "c"}, {"message", "docs"}}}));
  // Here the message sits inside "commit" and not at the top level; both shapes are searched.
  commitsOf(3, Json::array({{{"sha", "d"}, {"commit", {{"message", "FIX LOGIN again"}}}}}));
  // The filter is trimmed and compared without regard to case, so it becomes "fix login" and
  // matches "FIX LOGIN again" as a substring.
  auto res = r.run({"pr", "list", "--commit-message", "  Fix LOGIN ", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  Json got = Json::parse(res.out);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["number"], 1);
  EXPECT_EQ(got[1]["number"], 3);

  r.http->respondJson("GET", kPulls + "?per_page=30&state=open", 200, prs(1, 1));
  // If the commits of one pull request cannot be read, the whole command fails and prints no list,
  // since a partial one would look complete.
  r.http->respondJson("GET", prtest::prPath(1) + "/commits?page=1&per_page=100", 404, {{"message", "boom"}});
  auto failed = r.run({"pr", "list", "--commit-message", "x"});
  EXPECT_NE(failed.exitCode, 0);
  EXPECT_EQ(failed.out, "");
  // Only the start of the message is pinned; the service's error text follows it.
  EXPECT_NE(failed.err.find("failed to list commits for PR #1: "), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace qv
