/*
 * Tests `issue list` and `issue view` through CmdRunner with prepared service answers, and calls
 * the time helpers behind them directly. A command test signs in and sets the working repository
 * with prepare(), registers answers, runs the command, then compares output, exit code and
 * recorded requests. Several tests run one runner repeatedly; its request list keeps growing, so
 * later counts include the earlier runs. Usage errors are expected to exit with 2 before any
 * request, whereas service errors take their exit code from the HTTP status.
 */
#include <gtest/gtest.h>

#include <new>

#include "cli/command.h"
#include "cmd/issue/issue.h"
#include "cmd/issue/shared.h"
#include "issue_fixtures.h"
#include "output/time_format.h"

namespace qv {
namespace {

using issuetest::issueJson;
using issuetest::issuePath;
using issuetest::kIssues;
using testkit::CmdRunner;

TEST(IssueList, DefaultQueryAndJsonOutput) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", kIssues, 200, Json::array({issueJson("1")}));
  // The value " json " has blanks around it and is still accepted next to --json, so the format is
  // trimmed before the two flags are checked against each other.
  auto res = r.run({"issue", "list", "--json", "--format", " json "});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  ASSERT_EQ(r.http->requests().size(), 1u);
  // Without filters the command asks for open issues, newest first, 30 to a page. No page
  // parameter is sent unless --page is given.
  EXPECT_EQ(r.http->requests()[0].query, "direction=desc&per_page=30&sort=created&state=open");
  Json out = Json::parse(res.out);
  ASSERT_TRUE(out.is_array());
  EXPECT_EQ(out[0]["number"], "1");
  EXPECT_EQ(out[0]["html_url"], "https://quarvel.com/o/r/issues/1");

  // An empty list stays a list; no list at all is written as null.
  r.http->respondJson("GET", kIssues, 200, Json::array());
  EXPECT_EQ(r.run({"issue", "list", "--json"}).out, "[]\n");
  r.http->respond("GET", kIssues, 200, "null");
  EXPECT_EQ(r.run({"issue", "list", "--json"}).out, "null\n");
}

TEST(IssueList, FiltersAreNormalisedAndSentInKeyOrder) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", "/api/v5/repos/a/b/issues", 200, Json::array());
  // The -R flag overrides any working repository, here o/r, so the request must go to a/b. A bare
  // date means the start of the day for --created-after but its last second for --created-before,
  // which keeps January 31 inside the range.
  auto res = r.run({"issue", "list", "-R", "a/b", "--created-after", "2024-01-01", "--created-before", "2024-01-31",
                    "--since", "2024-01-01 10:00:00", "--updated-after", "2024-01-01T10:00:00.5+08:00",
                    "--updated-before", "2024-02-01T08:00:00", "--search", "crash on start", "--page", "2", "-L",
                    "5", "-l", "bug,ui", "--milestone", "v1.0", "-s", "all"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "No issues found\n");
  ASSERT_EQ(r.http->requests().size(), 1u);
  EXPECT_EQ(r.http->requests()[0].path, "/api/v5/repos/a/b/issues");
  // Parameters are sorted by key, whatever the order of the flags. A time without an offset is
  // taken as UTC, the half second is dropped and +08:00 is kept; its plus sign is sent as %2B
  // because a bare "+" in a query stands for a space, as in "crash+on+start".
  EXPECT_EQ(r.http->requests()[0].query,
            "created_after=2024-01-01T00%3A00%3A00Z&created_before=2024-01-31T23%3A59%3A59Z&direction=desc"
            "&labels=bug%2Cui&milestone=v1.0&page=2&per_page=5&search=crash+on+start"
            "&since=2024-01-01T10%3A00%3A00Z&sort=created&state=all"
            "&updated_after=2024-01-01T10%3A00%3A00%2B08%3A00&updated_before=2024-02-01T08%3A00%3A00Z");
}

TEST(IssueList, UsageErrorsComeBeforeTheNetwork) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Format names are compared exactly, so "JSON" is refused although "json" is valid. The flag
  // combinations are checked in both directions: --json excludes --template, and --template
  // excludes --format even when that says json.
  const Case cases[] = {
      {{"--json", "--format", "table"}, "--json cannot be combined with --format unless --format json"},
      {{"--json", "--template", "x"}, "--json cannot be combined with --template"},
      {{"--template", "{{.}}", "--format", "json"}, "--template cannot be combined with --format"},
      {{"--format", "JSON"}, "invalid format \"JSON\": expected json, simple, or table"},
      {{"--time-format", "soon"}, "invalid time format \"soon\": expected absolute or relative"},
      {{"--since", "yesterday"}, "invalid --since: expected YYYY-MM-DD or ISO 8601 datetime"},
      {{"--updated-before", "2024-13-01"}, "invalid --updated-before: expected YYYY-MM-DD or ISO 8601 datetime"},
      {{"--limit", "0"}, "--limit must be greater than 0"},
      {{"--page", "-1"}, "--page must be greater than or equal to 0"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    // Signing in matters here even though nothing is sent: without it the row with --limit 0 would
    // stop at the authentication error and exit with 4 instead of 2.
    issuetest::prepare(r);
    std::vector<std::string> args{"issue", "list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n") << c.args[0];
    EXPECT_EQ(res.exitCode, 2) << c.args[0];
    EXPECT_EQ(res.out, "");
    EXPECT_TRUE(r.http->requests().empty());
  }
}

TEST(IssueList, AuthenticationIsCheckedBeforeTheLimit) {
  CmdRunner r;
  // The repository is set directly instead of through prepare(), which would also sign in. The
  // invalid limit is there to show which of the two errors is reported first.
  r.setBaseRepo("o/r");
  auto res = r.run({"issue", "list", "--limit", "0"});
  EXPECT_EQ(res.err, "Error: not authenticated. Run: qv auth login\n");
  EXPECT_EQ(res.exitCode, 4);
}

// A service message worded like a usage error exits by its status.
TEST(IssueList, ServiceMessagesLikeUsageErrorsExitByTheirStatus) {
  // The messages copy the wording of command-line mistakes, which exit with 2. None of the rows
  // expects 2, so the exit code has to come from the status and not from matching the error text.
  struct Case {
    int status;
    const char* message;
    int code;
  } cases[] = {{409, "unknown flag: --state", 5}, {422, "required flag(s) \"title\" not set", 1},
               {404, "unknown command \"issues\"", 3}};
  for (const auto& c : cases) {
    CmdRunner r;
    issuetest::prepare(r);
    r.http->respondJson("GET", kIssues, c.status, {{"message", c.message}});
    auto res = r.run({"issue", "list"});
    EXPECT_EQ(res.exitCode, c.code) << res.err;
    EXPECT_NE(res.err.find(c.message), std::string::npos) << res.err;
  }
}

TEST(IssueList, RunningOutOfMemoryIsAnErrorNotAnAbort) {
  CmdRunner r;
  issuetest::prepare(r);
  // The hook throws while the request is being sent, which imitates an allocation failing in the
  // middle of the command. If nothing caught the exception, the test program itself would end.
  r.http->onSend([](const api::HttpRequest&) { throw std::bad_alloc(); });
  auto res = r.run({"issue", "list"});
  EXPECT_EQ(res.err, "Error: out of memory\n");
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(res.out, "");
}

// A record that fails late in the answer fails the command before any of
// the answer is printed, with the same message whatever the output.
TEST(IssueList, ARecordFailingLateFailsBeforeAnyOutput) {
  const std::vector<std::vector<std::string>> outputs = {
      {}, {"--json"}, {"--format", "json"}, {"--jq", ".[].number"}, {"--template", "{{range .}}{{.Number}}{{end}}"}};
  // Four ways for an answer to go wrong: a third record whose number is 3 where the good records
  // carry text, an element that is not an object, a list cut off before its closing bracket, and a
  // single object in place of a list. In the first three, valid records come before the fault, so
  // printing records as they are decoded would leave partial output.
  const std::string answers[] = {
      Json::array({issueJson("1"), issueJson("2"), Json{{"number", 3}}}).dump(),
      "[" + issueJson("1").dump() + ", 5]",
      "[" + issueJson("1").dump() + ", {\"title\": \"x\"} ",
      R"({"number": "1"})",
  };
  for (const std::string& answer : answers) {
    std::string firstErr;
    for (const auto& extra : outputs) {
      // Labels a failure with the last 40 characters of the answer, where the fault is, plus the
      // first output flag. An answer of 15 characters is shown whole; without the size check the
      // subtraction would wrap around and substr would throw.
      SCOPED_TRACE(answer.substr(answer.size() > 40 ? answer.size() - 40 : 0) + " " +
                   (extra.empty() ? "" : extra[0]));
      CmdRunner r;
      issuetest::prepare(r);
      r.http->respond("GET", kIssues, 200, answer);
      std::vector<std::string> args = {"issue", "list"};
      args.insert(args.end(), extra.begin(), extra.end());
      auto res = r.run(args);
      EXPECT_EQ(res.exitCode, 1);
      EXPECT_EQ(res.out, "");
      EXPECT_NE(res.err.find("failed to list issues: failed to parse response: "), std::string::npos) << res.err;
      // The first output mode sets the reference message for this answer, and the other modes must
      // repeat it exactly. It starts empty again for each answer, because different faults give
      // different messages.
      if (firstErr.empty()) firstErr = res.err;
      EXPECT_EQ(res.err, firstErr);
    }
  }
}

TEST(IssueList, TextAndTemplateOutput) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", kIssues, 200, Json::array());
  // A template also runs on an empty list, so the output is "0 issues" and not the "No issues
  // found" line of the text format. The newline comes from the template itself; none is added.
  auto empty = r.run({"issue", "list", "--template", "{{len .}} issues\n"});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.out, "0 issues\n");

  r.http->respondJson("GET", kIssues, 200, Json::array({issueJson("7"), issueJson("8")}));
  auto tmpl = r.run({"issue", "list", "--template", "{{range .}}{{.Number}} {{.Title}}\n{{end}}"});
  ASSERT_EQ(tmpl.exitCode, 0) << tmpl.err;
  EXPECT_EQ(tmpl.out, "7 Issue 7\n8 Issue 8\n");

  r.http->respondJson("GET", kIssues, 200, Json::array({issueJson("7")}));
  auto simple = r.run({"issue", "list"});
  ASSERT_EQ(simple.exitCode, 0) << simple.err;
  EXPECT_NE(simple.out.find("Issue 7"), std::string::npos) << simple.out;
}

// The `end` flag matters only for a bare date: 2024-01-01 becomes 00:00:00 or 23:59:59 of that
// day. A value with a time of day keeps it either way, as the two rows with `end` set and 10:00:00
// show. Empty input succeeds and stays empty.
TEST(IssueListTime, Normalisation) {
  struct Case {
    const char* in;
    bool end;
    const char* out;
  };
  const Case cases[] = {
      {"", false, ""},
      {"2024-01-01", false, "2024-01-01T00:00:00Z"},
      {"2024-01-01", true, "2024-01-01T23:59:59Z"},
      {"2024-01-01T10:00:00Z", true, "2024-01-01T10:00:00Z"},
      {"2024-01-01T10:00:00.5+08:00", false, "2024-01-01T10:00:00+08:00"},
      {"2024-01-01T10:00:00", false, "2024-01-01T10:00:00Z"},
      {"2024-01-01 10:00:00", true, "2024-01-01T10:00:00Z"},
  };
  for (const auto& c : cases) {
    // The result is tested before it is dereferenced because a malformed value yields no text; the
    // slash date below has to fail in this way.
    auto v = cmd::issue::normalizeIssueListTime(c.in, c.end);
    ASSERT_TRUE(v) << c.in;
    EXPECT_EQ(*v, c.out) << c.in;
  }
  EXPECT_FALSE(cmd::issue::normalizeIssueListTime("01/02/2024", false));
}

// An issue with all the optional members the detail view prints. The assignee with an empty login
// stands between two real ones, so that skipping it can be told from printing "bob, , carol". The
// comment count of 2 is what makes `view --comments` fetch the comments.
Json fullIssue() {
  Json j = issueJson("5", "closed");
  j["title"] = "Crash on start";
  j["user"] = {{"id", 1}, {"login", "alice"}};
  j["created_at"] = "2024-03-05T22:07:09+08:00";
  j["updated_at"] = "2024-03-06T01:00:00Z";
  j["closed_at"] = "2024-03-07T09:30:00Z";
  j["milestone"] = {{"number", 1}, {"title", "v1.0"}};
  j["assignees"] = Json::array({{{"login", "bob"}}, {{"login", ""}}, {{"login", "carol"}}});
  j["labels"] = Json::array({{{"name", "bug"}}, {{"name", "ui"}}});
  j["comments"] = 2;
  j["body"] = "It crashes.";
  return j;
}

TEST(IssueView, DetailBlockWithComments) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", issuePath("5"), 200, fullIssue());
  // The second comment has neither an author nor any text: it must still appear, credited to
  // "unknown" and with an empty line for its body.
  r.http->respondJson("GET", issuePath("5") + "/comments", 200,
                      Json::array({{{"id", 1}, {"body", "Same here"}, {"user", {{"login", "dave"}}},
                                    {"created_at", "2024-03-06T08:00:00Z"}},
                                   {{"id", 2}, {"body", ""}, {"created_at", "2024-03-06T09:00:00Z"}}}));
  auto res = r.run({"issue", "view", "5", "--comments"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Times are shown to the minute in the offset they came with: 22:07:09+08:00 is printed as
  // 22:07, not as 14:07 in UTC.
  EXPECT_EQ(res.out,
            "\nCrash on start #5\n"
            "  State: closed\n"
            "  Author: alice\n"
            "  Created: 2024-03-05 22:07\n"
            "  Updated: 2024-03-06 01:00\n"
            "  Closed: 2024-03-07 09:30\n"
            "  Milestone: v1.0\n"
            "  Assignees: bob, carol\n"
            "  Labels: bug, ui\n"
            "  Comments: 2\n"
            "\nIt crashes.\n\n"
            "  https://quarvel.com/o/r/issues/5\n\n"
            "--- Comments (2) ---\n\n"
            "dave at 2024-03-06 08:00:\nSame here\n\n"
            "unknown at 2024-03-06 09:00:\n\n");
  ASSERT_EQ(r.http->requests().size(), 2u);
  // Comments are asked for 100 at a time. Two are fewer than a full page, so the listing stops
  // there and the total stays at two requests.
  EXPECT_EQ(r.http->requests()[1].query, "page=1&per_page=100");
}

TEST(IssueView, MinimalIssueAndNoCommentRequest) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", issuePath("5"), 200, issueJson("5"));
  // The time format is trimmed and matched without regard to case, unlike --format. With no
  // timestamps in the issue, even the relative style has to print "unknown".
  auto res = r.run({"issue", "view", "5", "-c", "--time-format", " RELATIVE "});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "\nIssue 5 #5\n  State: open\n  Created: unknown\n  Updated: unknown\n  Comments: 0\n\n"
            "  https://quarvel.com/o/r/issues/5\n\n");
  // The issue reports 0 comments, so asking for them costs no second request. No answer is
  // registered for the comments path.
  EXPECT_EQ(r.http->requests().size(), 1u);

  r.http->respondJson("GET", issuePath("5"), 200, issueJson("5"));
  auto json = r.run({"issue", "view", "5", "--comments", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The number is found at the top level: without comments to show, the issue is printed as it is
  // and not wrapped in an object with "issue" and "comments".
  EXPECT_EQ(Json::parse(json.out)["number"], "5");
  EXPECT_EQ(r.http->requests().size(), 2u);
}

TEST(IssueView, JsonWithCommentsIsTwoMemberObject) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", issuePath("5"), 200, fullIssue());
  r.http->respondJson("GET", issuePath("5") + "/comments", 200, Json::array({{{"id", 1}, {"body", "x"}}}));
  auto res = r.run({"issue", "view", "5", "--comments", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Calling rfind with position 0 can match only at the start, so a result of 0 means that the
  // text begins this way. The check fixes the two-space indentation and that "comments" is written
  // before "issue".
  EXPECT_EQ(res.out.rfind("{\n  \"comments\": [", 0), 0u) << res.out;
  Json out = Json::parse(res.out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(out["issue"]["title"], "Crash on start");
  EXPECT_EQ(out["comments"][0]["body"], "x");

  // A count that promised comments the service then did not list.
  r.http->respondJson("GET", issuePath("5"), 200, fullIssue());
  // The issue still promises 2 comments, so the request is made and brings back an empty list. The
  // wrapper object is kept, with null in place of the list.
  r.http->respondJson("GET", issuePath("5") + "/comments", 200, Json::array());
  auto none = r.run({"issue", "view", "5", "--comments", "--json"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_TRUE(none.out.starts_with("{\n  \"comments\": null,\n")) << none.out;
}

TEST(IssueView, Failures) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  // All four rows fail on the arguments alone, so no answer is registered and no request may
  // appear.
  const Case cases[] = {
      {{"abc"}, "invalid issue number: abc", 2},
      {{"1", "2"}, "accepts 1 arg(s), received 2", 2},
      {{"5", "--time-format", "soon"}, "invalid time format \"soon\": expected absolute or relative", 2},
      {{"5", "--json", "--web"}, "cannot use --json with --web", 2},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    issuetest::prepare(r);
    std::vector<std::string> args{"issue", "view"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_TRUE(r.http->requests().empty());
  }

  CmdRunner r;
  issuetest::prepare(r);
  r.http->respond("GET", issuePath("5"), 404, R"({"message":"Not Found"})");
  // The issue is fetched before the browser step, so a 404 fails the command with exit code 3 and
  // no "Opening" line is printed. The message names the issue and the repository ahead of the
  // service's own error.
  auto res = r.run({"issue", "view", "5", "--web"});
  EXPECT_EQ(res.err, "Error: issue #5 not found in o/r: HTTP 404: Not Found\n");
  EXPECT_EQ(res.exitCode, 3);
  EXPECT_EQ(res.out, "");
}

TEST(IssueView, WebOpensTheIssueAddress) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", issuePath("5"), 200, issueJson("5"));
  auto res = r.run({"issue", "view", "5", "--web"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The runner records addresses in `opened`, where the test can read them. The expected one is
  // the html_url that issueJson put into the answer, not the API path of the request.
  EXPECT_EQ(r.opened, std::vector<std::string>{"https://quarvel.com/o/r/issues/5"});
  EXPECT_EQ(r.io->testOut()->str(), "Opening https://quarvel.com/o/r/issues/5 in your browser.\n");
}

TEST(IssueViewTime, RelativeLadder) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // The cast to whole seconds truncates, so 59999 ms counts as 59 seconds and is still "just now";
  // rounding would make it 60 and give "1 minute ago".
  auto formatDuration = [](std::chrono::nanoseconds d) {
    return output::agoText(std::chrono::duration_cast<seconds>(d).count());
  };
  EXPECT_EQ(formatDuration(std::chrono::milliseconds(59999)), "just now");
  EXPECT_EQ(formatDuration(seconds(60)), "1 minute ago");
  EXPECT_EQ(formatDuration(minutes(59)), "59 minutes ago");
  EXPECT_EQ(formatDuration(hours(1)), "1 hour ago");
  // Each step rounds down: 47 hours is 1 day, 29 days is 4 weeks, and 364 days counted in months
  // of 30 days is 12 months. The change of unit comes at exactly 7, 30 and 365 days, so the values
  // on either side of the last two are checked.
  EXPECT_EQ(formatDuration(hours(47)), "1 day ago");
  EXPECT_EQ(formatDuration(hours(24 * 7)), "1 week ago");
  EXPECT_EQ(formatDuration(hours(24 * 29)), "4 weeks ago");
  EXPECT_EQ(formatDuration(hours(24 * 30)), "1 month ago");
  EXPECT_EQ(formatDuration(hours(24 * 364)), "12 months ago");
  EXPECT_EQ(formatDuration(hours(24 * 365)), "1 year ago");
  EXPECT_EQ(formatDuration(hours(24 * 365 * 3)), "3 years ago");

  // Fixed times keep the result independent of the clock. The first argument is the time described
  // and the second the moment it is seen from: 3 * 3600 seconds later gives "in 3 hours", and
  // swapping them falls back to the "ago" wording.
  api::FlexibleTime now(Timestamp::fromUnix(1'700'000'000));
  api::FlexibleTime later(Timestamp::fromUnix(1'700'000'000 + 3 * 3600));
  EXPECT_EQ(output::relativeTimeAhead(later, now), "in 3 hours");
  EXPECT_EQ(output::relativeTimeAhead(now, later), "3 hours ago");
}

}  // namespace
}  // namespace qv
