/*
 * Runs the `pr view` and `pr diff` commands through an in-process command runner and compares
 * their text, JSON, errors and exit codes with fixed expectations. Replies for the HTTP paths are
 * registered first, then a command is run, then its output and the recorded requests are checked.
 * Where one runner serves several runs, its request list keeps growing, so counts are taken either
 * early or as a difference. The path constants and `filesJson()` all describe pull request 3 and
 * are shared by the tests.
 */
#include <gtest/gtest.h>

#include "pr_fixtures.h"

namespace qv {
namespace {

using prtest::prJson;
using prtest::prPath;
using testkit::CmdRunner;

const std::string kFiles = prPath(3) + "/files.json";
// The query string is part of the registered path, and the trace check further down spells it out
// again, so page size and parameter order both count.
const std::string kViewCommits = prPath(3) + "/commits?page=1&per_page=100";
const std::string kViewComments = prPath(3) + "/comments?page=1&per_page=100";

// The totals and the list do not depend on each other: `count` is 0 although three diffs follow.
// The entries are a rename with statistics, a deletion (empty `new_path`) without statistics, and
// an addition (empty `old_path`) without any text, so each branch of the file handling gets one.
Json filesJson() {
  auto line = [](const char* text, const char* type) { return Json{{"line_content", text}, {"type", type}}; };
  return {{"added_lines", 4},
          {"remove_lines", 1},
          {"count", 0},
          {"diffs",
           Json::array({{{"old_path", "old.txt"}, {"new_path", "new.txt"}, {"statistic", {{"additions", 1}, {"deletions", 0}}},
                         {"content", {{"text", Json::array({line("@@ -1 +1 @@", "match"), line("hello", "new")})}}}},
                        {{"old_path", "gone.txt"}, {"new_path", ""},
                         {"content", {{"text", Json::array({line("bye", "old")})}}}},
                        {{"old_path", ""}, {"new_path", "fresh.txt"}, {"statistic", {{"additions", 3}, {"deletions", 1}}}}})}};
}

// The pull request reply carries no additions, which makes the command fetch the changed files and
// the commits to fill the gaps.
TEST(PrView, FillsZeroStatisticsAndPrintsTheDetailBlock) {
  CmdRunner r;
  prtest::prepare(r);
  r.http->respondJson("GET", prPath(3), 200,
                      prJson(3, "open",
                             {{"draft", true}, {"user", {{"login", "ann"}}}, {"body", "Why"}, {"comments", 2},
                              {"created_at", "2024-03-05T22:07:09+08:00"}, {"updated_at", "2024-03-06T01:02:03+08:00"},
                              {"requested_reviewers", Json::array({{{"login", "bob"}}, {{"login", ""}}})},
                              {"labels", Json::array({{{"name", "ui"}}})}, {"milestone", {{"title", "v1"}}}}));
  r.http->respondJson("GET", kFiles, 200, filesJson());
  r.http->respondJson("GET", kViewCommits, 200, Json::array({{{"sha", "a"}}, {{"sha", "b"}}}));
  auto res = r.run({"pr", "view", "3"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // +4 and -1 come from the totals in `filesJson()`, 3 from the number of diffs since `count` is
  // 0, and 2 commits from the length of the commit array. Times keep the clock of their own offset
  // and lose the seconds: 22:07:09+08:00 becomes 22:07. The reviewer with an empty login is left
  // out.
  EXPECT_EQ(res.out,
            "\nPR 3 #3\n  State: open (draft)\n  Author: ann\n  Branch: feature -> main\n"
            "  Created: 2024-03-05 22:07\n  Updated: 2024-03-06 01:02\n"
            "  Additions: +4  Deletions: -1  Files: 3\n  Commits: 2  Comments: 2\n"
            "  Reviewers: bob\n  Labels: ui\n  Milestone: v1\n\nWhy\n\n  https://quarvel.com/o/r/pulls/3\n");
}

TEST(PrView, EnrichmentFailuresAreOneWarning) {
  CmdRunner r;
  prtest::prepare(r);
  r.http->respondJson("GET", prPath(3), 200, prJson(3, "open", {{"merged", true}}));
  r.http->respondJson("GET", kFiles, 422, {{"message", "no files"}});
  r.http->respondJson("GET", kViewCommits, 422, {{"message", "no commits"}});
  // The upper-case value is accepted, so the time format is compared without regard to case. Both
  // lookups fail here, yet the exit code stays 0.
  auto res = r.run({"pr", "view", "3", "--time-format", "RELATIVE"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // `merged` wins over the state "open" that the same reply carries.
  EXPECT_NE(res.out.find("  State: merged\n"), std::string::npos);
  EXPECT_EQ(res.err.rfind("! Failed to enrich PR stats: ", 0), 0u) << res.err;
  EXPECT_NE(res.err.find("no files; "), std::string::npos) << res.err;
  EXPECT_NE(res.err.find("no commits"), std::string::npos) << res.err;

  // Non-zero additions: only the commit count is asked for.
  r.http->respondJson("GET", prPath(3), 200, prJson(3, "open", {{"additions", 5}}));
  r.http->respondJson("GET", kViewCommits, 200, Json::array());
  // The runner still holds the requests of the first run, so only the difference counts: one for
  // the pull request, one for the commits, none for the files.
  size_t before = r.http->requests().size();
  ASSERT_EQ(r.run({"pr", "view", "3"}).exitCode, 0);
  EXPECT_EQ(trace(r).back(), "GET " + prPath(3) + "/commits?page=1&per_page=100");
  EXPECT_EQ(r.http->requests().size() - before, 2u);
}

TEST(PrView, WebJsonAndComments) {
  CmdRunner r;
  prtest::prepare(r);
  r.http->respondJson("GET", prPath(3), 200, prJson(3));
  auto web = r.run({"pr", "view", "3", "--web"});
  ASSERT_EQ(web.exitCode, 0) << web.err;
  EXPECT_EQ(web.out, "Opening https://quarvel.com/o/r/pulls/3 in your browser.\n");
  EXPECT_EQ(r.opened, std::vector<std::string>{"https://quarvel.com/o/r/pulls/3"});
  // With --web the statistics are not filled in, although this reply has none: the pull request
  // itself is the single request.
  EXPECT_EQ(r.http->requests().size(), 1u);

  // Non-zero additions and commits keep the command from asking for files or commits, so the
  // replies for the pull request and its comments are enough.
  Json stats = {{"additions", 1}, {"commits", 1}};
  r.http->respondJson("GET", prPath(3), 200, prJson(3, "open", stats));
  r.http->respondJson("GET", kViewComments, 200, Json::array());
  auto json = r.run({"pr", "view", "3", "--json", "--comments"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // An empty comment list is printed as null, not as []. Matching from position 0 also fixes the
  // indentation and the place of `comments` before `pull_request`.
  EXPECT_EQ(json.out.rfind("{\n  \"comments\": null,\n  \"pull_request\": {", 0), 0u) << json.out;

  r.http->respondJson("GET", prPath(3), 200, prJson(3, "open", stats));
  r.http->respondJson("GET", kViewComments, 200,
                      Json::array({{{"id", 1}, {"body", "nit"}, {"comment_type", "DiffNote"}, {"diff_file", "a.c"},
                                    {"created_at", "2024-03-05T22:07:09+08:00"}}}));
  auto text = r.run({"pr", "view", "3", "-c"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The comment has no author, which is shown as "unknown".
  EXPECT_NE(text.out.find("\n--- Comments (1) ---\n\nunknown at 2024-03-05 22:07 [DiffNote] (a.c):\nnit\n\n"),
            std::string::npos)
      << text.out;
}

TEST(PrView, UsageErrorsBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The third case breaks two rules at once, a bad time format and --json with --web; the format
  // error must win, so the order of the checks matters.
  const Case cases[] = {
      {{"view", "x1"}, "invalid PR number: x1"},
      {{"view", "1", "2"}, "accepts 1 arg(s), received 2"},
      {{"view", "1", "--time-format", "soon", "--json", "--web"},
       "invalid time format \"soon\": expected absolute or relative"},
      {{"view", "1", "--json", "--web"}, "cannot use --json with --web"},
      {{"diff", "abc"}, "invalid PR number: abc"},
  };
  for (const auto& c : cases) {
    // A new runner for each case keeps the check for an empty request list tied to that case
    // alone.
    CmdRunner r;
    prtest::prepare(r);
    std::vector<std::string> args = {"pr"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());
  }
  CmdRunner missing;
  prtest::prepare(missing);
  missing.http->respondJson("GET", prPath(3), 404, {{"message", "Not Found"}});
  auto res = missing.run({"pr", "view", "3"});
  EXPECT_EQ(res.err.rfind("Error: PR #3 not found in o/r", 0), 0u) << res.err;
  // A missing pull request exits with 3, while the usage errors above exit with 2.
  EXPECT_EQ(res.exitCode, 3);
}

TEST(PrDiff, TextAndJsonFromTheChangedFiles) {
  CmdRunner r;
  prtest::prepare(r);
  r.http->respondJson("GET", prPath(3), 200, prJson(3));
  r.http->respondJson("GET", kFiles, 200, filesJson());
  auto res = r.run({"pr", "diff", "3"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // A "match" line gets a leading space, "new" a plus and "old" a minus. The totals line prints
  // `count` as received, so it says 0 files where `pr view` shows 3. For the added file the new
  // path stands on both sides of the header.
  EXPECT_EQ(res.out,
            "PR #3: PR 3\nBranch: feature -> main\nChanges: +4 -1 in 0 file(s)\n\n"
            "diff --git a/old.txt b/new.txt\n @@ -1 +1 @@\n+hello\n\n"
            "-bye\n\n"
            "diff --git a/fresh.txt b/fresh.txt\n\n");

  r.http->respondJson("GET", prPath(3), 200, prJson(3));
  r.http->respondJson("GET", kFiles, 200, filesJson());
  auto json = r.run({"pr", "diff", "3", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  Json files = Json::parse(json.out)["files"];
  // Whole objects are compared, so a key that should be absent fails the test too: `renamed`,
  // `deleted` and `new_file` appear only where they are true. The numbers come from `statistic`
  // and not from the text, which is why gone.txt has 0 removed lines despite its "bye" line.
  EXPECT_EQ(files[0], (Json{{"path", "new.txt"}, {"old_path", "old.txt"}, {"added", 1}, {"removed", 0}, {"renamed", true}}));
  EXPECT_EQ(files[1], (Json{{"path", ""}, {"old_path", "gone.txt"}, {"added", 0}, {"removed", 0}, {"deleted", true}}));
  EXPECT_EQ(files[2], (Json{{"path", "fresh.txt"}, {"added", 3}, {"removed", 1}, {"new_file", true}}));

  r.http->respondJson("GET", prPath(3), 200, prJson(3));
  r.http->respondJson("GET", kFiles, 200, {{"added_lines", 0}, {"remove_lines", 0}, {"count", 0}, {"diffs", Json::array()}});
  auto none = r.run({"pr", "diff", "3", "--json"});
  // No changed files gives null, the same convention as for comments in `pr view --json`.
  EXPECT_TRUE(Json::parse(none.out)["files"].is_null());
}

}  // namespace
}  // namespace qv
