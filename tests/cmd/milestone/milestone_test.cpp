/*
 * Drives the milestone commands end to end through a CmdRunner that stands in for the terminal and
 * the HTTP layer, and pins their exact output, exit codes and requests. A test queues its
 * responses by method and path, runs a command line, then compares stdout, stderr and the recorded
 * requests. Responses queued for one path are used up in the order they were added, and the
 * request log keeps growing across runs of one runner, so later indexes and counts include earlier
 * runs. Most bodies are compared as raw text, so field order and escaping count as well as values.
 */
#include <gtest/gtest.h>

#include "cli/command.h"
#include "cmd/milestone/milestone.h"
#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

// The mocked paths name repository o/r and, for single milestones, number 5, so a command that
// resolved another repository or number would miss the queued response.
constexpr const char* kMilestones = "/api/v5/repos/o/r/milestones";
constexpr const char* kMilestone5 = "/api/v5/repos/o/r/milestones/5";
constexpr const char* kIssuesPath = "/api/v5/repos/o/r/issues";

// Builds the server's view of a milestone. Leaving out due or description yields an empty string
// in the JSON, not a missing key, so tests that omit them show how commands treat empty values.
// The id is offset by 100 (number 5 gets id 105), so output that printed the id instead of the
// number would fail the comparison.
Json milestone(int64_t number, const std::string& title, const std::string& state, const std::string& due = {},
               const std::string& description = {}) {
  Json m = {{"id", 100 + number}, {"number", number}, {"title", title}, {"description", description},
            {"state", state}, {"due_on", due}};
  return m;
}

// Milestone numbers go through the shared positional parser with their own text.
TEST(MilestoneNumbers, BadNumbersAreUsageErrorsWithTheMilestoneText) {
  // These inputs cover a prefix, a fraction, a trailing space, hexadecimal and a leading hash.
  // 9223372036854775808 is one above the largest signed 64-bit value, so overflow has to be
  // rejected rather than wrapped.
  for (const char* bad : {"v1", "1.0", "5 ", "0x10", "9223372036854775808", "#5"}) {
    CmdRunner r;
    auto res = r.run({"milestone", "view", bad, "-R", "o/r"});
    EXPECT_EQ(res.err, std::string("Error: invalid milestone number: ") + bad + "\n");
    EXPECT_EQ(res.exitCode, 2);
    // The runner is not logged in and has no queued response, so the number must be refused before
    // any request goes out.
    EXPECT_TRUE(r.http->requests().empty());
  }
}

TEST(MilestoneDueDates, StrictCalendarDates) {
  using cmd::milestone::isValidDueDate;
  // Leap years follow the Gregorian rule: 2024 divides by 4 and 2000 divides by 400, so both have
  // a 29 February. 1900 in the next list divides by 100 but not by 400, so its 29 February is
  // refused.
  for (const char* ok : {"2024-12-31", "2024-02-29", "2000-02-29", "0001-01-01"}) EXPECT_TRUE(isValidDueDate(ok)) << ok;
  // Besides impossible days and months, the format itself is strict: dashes only, four-digit year,
  // two-digit month and day, nothing after the day, and an empty string is not a date.
  for (const char* bad : {"2024-02-30", "2023-02-29", "1900-02-29", "2024/12/31", "2024-1-31", "24-01-31",
                          "2024-13-01", "2024-00-10", "2024-04-31", "2024-12-31T00:00", ""})
    EXPECT_FALSE(isValidDueDate(bad)) << bad;
}

// Without a due date flag the command fills one in itself, so the expected value has to be worked
// out at run time.
TEST(MilestoneCreate, DefaultDueDateIsThirtyDaysAhead) {
  CmdRunner r;
  r.login();
  // The canned reply has an empty due date. That does not matter here, because the date is checked
  // in the request body and the success line prints only number, title and repository.
  r.http->respondJson("POST", kMilestones, 201, milestone(3, "v1.0", "open"));
  auto res = r.run({"milestone", "create", "v1.0", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Created milestone #3 v1.0 in o/r\n");
  // Independent computation of the local date in 30 days.
  std::time_t later = std::time(nullptr) + 30 * 24 * 3600;
  std::tm t{};
  localtime_r(&later, &t);
  // The formatted date takes 10 characters plus the terminator, so 16 bytes are enough.
  char want[16];
  std::strftime(want, sizeof want, "%Y-%m-%d", &t);
  // No description was given, so the body has no description key at all rather than an empty one.
  EXPECT_EQ(r.http->requests()[0].body, std::string(R"({"title":"v1.0","due_on":")") + want + "\"}");
}

TEST(MilestoneCreate, GivenDateDescriptionJsonAndRefusals) {
  CmdRunner r;
  r.login();
  r.http->respondJson("POST", kMilestones, 201, milestone(4, "v2", "open", "2024-12-31", "Big <one>"));
  // Uses the ms alias and the short flags, so this run also covers those spellings of the command.
  auto json = r.run({"ms", "create", "v2", "-R", "o/r", "-d", "Big <one>", "-D", "2024-12-31", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(r.http->requests()[0].body,
            R"({"title":"v2","description":"Big \u003cone\u003e","due_on":"2024-12-31"})");
  // The output is parsed before comparing, so this checks that the server's object is passed
  // through with its values intact, whatever the whitespace or escaping.
  EXPECT_EQ(Json::parse(json.out), milestone(4, "v2", "open", "2024-12-31", "Big <one>"));

  for (const char* bad : {"2024-02-30", "2024/12/31"}) {
    auto res = r.run({"milestone", "create", "v3", "-R", "o/r", "--due-date", bad});
    EXPECT_EQ(res.err, "Error: invalid due date format, use YYYY-MM-DD\n");
    EXPECT_EQ(res.exitCode, 2);
  }
  // Even with a base repository set, create insists on -R. The edit and list tests rely on that
  // same setting to find o/r, so this refusal is particular to create.
  r.setBaseRepo("o/r");
  auto noRepo = r.run({"milestone", "create", "v3"});
  EXPECT_EQ(noRepo.err, "Error: no repository specified. Use -R owner/repo\n");
  // The single request is the successful creation above; the bad dates and the missing repository
  // added none.
  EXPECT_EQ(r.http->requests().size(), 1u);
}

// With only a description given, edit reads the milestone first and sends its title, state and due
// date back along with the change. Here "old" becomes "x" while v1, open and 2025-01-31 are
// repeated from the GET.
TEST(MilestoneEdit, PartialEditCarriesTheCurrentValues) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1", "open", "2025-01-31", "old"));
  // The body check below reads what was sent, not this reply, so the values carried over can only
  // have come from the GET.
  r.http->respondJson("PATCH", kMilestone5, 200, milestone(5, "v1", "open", "2025-01-31", "x"));
  auto res = r.run({"milestone", "edit", "5", "--description", "x"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Updated milestone #5 in o/r\n");
  ASSERT_EQ(r.http->requests().size(), 2u);
  EXPECT_EQ(r.http->requests()[0].method, "GET");
  EXPECT_EQ(r.http->requests()[1].body,
            R"({"title":"v1","description":"x","state":"open","due_on":"2025-01-31"})");
}

// The fetch serves to fill in a missing title or due date. When both are on the command line there
// is nothing to look up, and a single PATCH goes out.
TEST(MilestoneEdit, TitleAndDueDateTogetherSkipTheFetch) {
  CmdRunner r;
  r.login();
  r.http->respondJson("PATCH", kMilestone5, 200, milestone(5, "t", "open", "2025-01-31"));
  auto res = r.run({"milestone", "edit", "5", "-R", "o/r", "--title", "t", "--due-date", "2025-01-31", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  ASSERT_EQ(r.http->requests().size(), 1u);
  // Description and state were neither given nor fetched, so they are left out and not sent as
  // empty values.
  EXPECT_EQ(r.http->requests()[0].body, R"({"title":"t","due_on":"2025-01-31"})");
  EXPECT_EQ(Json::parse(res.out)["number"], 5);
}

// When both are given, the file wins over -d. Its text is sent as read apart from the leading byte
// order mark: indentation, inner line breaks and the final newline survive.
TEST(MilestoneEdit, DescriptionFileReplacesTheFlagAsDecoded) {
  CmdRunner r;
  r.login();
  testkit::TempDir dir;
  std::string file = dir.file("desc.md");
  // The first three bytes are the UTF-8 byte order mark, which must not reach the server. The two
  // spaces after it show that removing the mark does not also trim the text.
  testkit::writeFile(file, std::string("\xEF\xBB\xBF  Line one\n\xE4\xB8\xAD\n"));
  r.http->respondJson("PATCH", kMilestone5, 200, milestone(5, "t", "open"));
  auto res = r.run({"milestone", "edit", "5", "-R", "o/r", "-t", "t", "-D", "2025-01-31", "-d", "ignored", "-F", file});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(Json::parse(r.http->requests()[0].body)["description"], "  Line one\n中\n");

  auto missing = r.run({"milestone", "edit", "5", "-R", "o/r", "-F", dir.file("nope.md")});
  EXPECT_TRUE(missing.err.starts_with("Error: failed to read description file: ")) << missing.err;
  // An unreadable file exits with 1, whereas wrong arguments exit with 2.
  EXPECT_EQ(missing.exitCode, 1);
}

// Covers the checks that edit makes locally. A fresh runner per case keeps the request log empty,
// so one stray request fails the case that caused it.
TEST(MilestoneEdit, ValidationAndConfirmationComeBeforeTheNetwork) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // State values are case sensitive, so "Closed" is refused. The date message quotes the rejected
  // value, unlike the one from create. In the last case the arguments are valid, but closing needs
  // a confirmation that cannot be asked for here.
  const std::vector<Case> cases = {
      {{"x"}, "Error: invalid milestone number: x\n"},
      {{"5"},
       "Error: at least one edit option is required (e.g., --title, --description, --description-file, --state, "
       "--due-date)\n"},
      {{"5", "--state", "Closed"}, "Error: invalid state value 'Closed': must be 'open' or 'closed'\n"},
      {{"5", "--due-date", "2024-02-30"}, "Error: invalid due date format '2024-02-30': use YYYY-MM-DD\n"},
      {{"5", "--state", "closed"}, "Error: confirmation required in non-interactive mode; rerun with --yes\n"},
  };
  for (const auto& c : cases) {
    CmdRunner r;  // not even signed in: these fail first
    std::vector<std::string> args{"milestone", "edit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The repository is appended to each case so that a missing one cannot be the error that gets
    // reported.
    args.insert(args.end(), {"-R", "o/r"});
    auto res = r.run(args);
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());
  }
}

// Closing asks for the word "closed" to be typed, while opening goes ahead without a question.
TEST(MilestoneEdit, ClosingAsksOpeningDoesNot) {
  CmdRunner r;
  r.login();
  r.answerPrompt("closed\n");
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1", "open", "2025-01-31"));
  r.http->respondJson("PATCH", kMilestone5, 200, milestone(5, "v1", "closed", "2025-01-31"));
  auto closed = r.run({"milestone", "edit", "5", "-R", "o/r", "--state", "closed"});
  ASSERT_EQ(closed.exitCode, 0) << closed.err;
  // The prompt goes to stderr, which leaves stdout free for the result.
  EXPECT_EQ(closed.err, "This will close milestone #5. Type 'closed' to confirm: ");
  // The fetched milestone has an empty description, and edit drops it from the body rather than
  // sending an empty string.
  EXPECT_EQ(r.http->requests()[1].body, R"({"title":"v1","state":"closed","due_on":"2025-01-31"})");

  r.answerPrompt("");
  // Turning the terminal off proves that opening needs no confirmation: if it asked, the run would
  // fail with the non-interactive error instead of succeeding.
  r.io->setStdinTTY(false);
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1", "closed"));
  r.http->respondJson("PATCH", kMilestone5, 200, milestone(5, "v1", "open"));
  auto opened = r.run({"milestone", "edit", "5", "-R", "o/r", "--state", "open"});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_EQ(opened.err, "");
  // Index 3 is the second PATCH, after GET, PATCH and GET. The fetched due date is empty this
  // time, so due_on is left out just as the description is.
  EXPECT_EQ(r.http->requests()[3].body, R"({"title":"v1","state":"open"})");
}

// The prefix tells which of the two steps failed, while the status and the server's message stay
// visible behind it.
TEST(MilestoneEdit, FailuresAreWrapped) {
  CmdRunner r;
  r.login();
  r.http->respond("GET", kMilestone5, 404, R"({"message":"Not Found"})");
  // A title alone leaves the due date unknown, which forces the GET that fails here. The later run
  // gives both, skips the GET and so reaches the failing PATCH.
  auto fetch = r.run({"milestone", "edit", "5", "-R", "o/r", "-t", "x"});
  EXPECT_EQ(fetch.err, "Error: failed to fetch current milestone: HTTP 404: Not Found\n");
  EXPECT_EQ(fetch.exitCode, 3);
  r.http->respond("PATCH", kMilestone5, 422, R"({"message":"bad"})");
  auto update = r.run({"milestone", "edit", "5", "-R", "o/r", "-t", "x", "-D", "2025-01-01"});
  EXPECT_EQ(update.err, "Error: failed to update milestone: HTTP 422: bad\n");
}

TEST(MilestoneDelete, DryRunThenConfirmedDeletion) {
  CmdRunner r;
  // Runs before login and without a queued response: the dry run needs neither an account nor the
  // network, so it cannot tell whether the milestone exists.
  auto dry = r.run({"milestone", "delete", "5", "-R", "o/r", "--dry-run"});
  EXPECT_EQ(dry.out, "Dry run: would delete milestone #5 from o/r\n");
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_TRUE(r.http->requests().empty());

  r.login();
  r.answerPrompt("5\n");
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open"));
  r.http->respond("DELETE", kMilestone5, 204);
  // An explicit plus sign is accepted and normalized, so "+5" requests the same path and prints as
  // #5.
  auto res = r.run({"milestone", "delete", "+5", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The prompt shows the title, which comes from the GET, so the fetch has to precede the
  // question. The expected answer is the number, not the title.
  EXPECT_EQ(res.err, "! This will delete milestone #5 v1.0\nType the milestone number to confirm: ");
  EXPECT_EQ(res.out, "✗ Deleted milestone #5 from o/r\n");
  EXPECT_EQ(r.http->requests().back().method, "DELETE");
}

TEST(MilestoneDelete, MissingMilestoneOrRefusedConfirmationDeletesNothing) {
  CmdRunner r;
  r.login();
  r.http->respond("GET", kMilestone5, 404, R"({"message":"Not Found"})");
  // The --yes flag skips the question but not the lookup, so a milestone that does not exist is
  // still reported as such, with exit code 3.
  auto missing = r.run({"milestone", "delete", "5", "-R", "o/r", "--yes"});
  EXPECT_EQ(missing.err, "Error: milestone #5 not found in o/r: HTTP 404: Not Found\n");
  EXPECT_EQ(missing.exitCode, 3);

  // Answering 6 for milestone 5 must stop the command after the fetch. No DELETE response is
  // queued in this test.
  r.answerPrompt("6\n");
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open"));
  auto wrong = r.run({"milestone", "delete", "5", "-R", "o/r"});
  EXPECT_TRUE(wrong.err.ends_with("Error: confirmation did not match expected value\n")) << wrong.err;
  EXPECT_EQ(wrong.exitCode, 2);

  r.http->respond("GET", kMilestone5, 500, R"({"message":"boom"})");
  auto other = r.run({"milestone", "delete", "5", "-R", "o/r", "--yes"});
  // Only a 404 gets the "not found" wording. A 500 says nothing about whether the milestone
  // exists, so it is passed on without it.
  EXPECT_EQ(other.err, "Error: HTTP 500: boom\n");
  // Looks over the requests of all three runs, since the log is shared.
  for (const auto& req : r.http->requests()) EXPECT_NE(req.method, "DELETE");
}

TEST(MilestoneList, AlignedNumbersStatesAndDescriptions) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  // The numbers differ in length to test the padding, and the state "progressing" is neither open
  // nor closed.
  r.http->respondJson("GET", kMilestones, 200,
                      Json::array({milestone(7, "v1", "closed", "", "First"), milestone(12, "v2", "progressing"),
                                   milestone(100, "v3", "open")}));
  auto res = r.run({"milestone", "list", "-L", "50", "--page", "2"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The number column is as wide as its longest entry plus two spaces: "#100" gives 4 + 2 = 6, so
  // "#7" is followed by four spaces and the description is indented by six. States are not padded.
  // Anything other than closed is shown as open, as #12 shows.
  EXPECT_EQ(res.out,
            "\n"
            "#7    closed  v1\n"
            "      First\n"
            "#12   open  v2\n"
            "#100  open  v3\n"
            "\n");
  EXPECT_EQ(r.http->requests()[0].query, "page=2&per_page=50");

  r.io->setStdoutTTY(true);
  r.io->setColorEnabled(true);
  r.http->respondJson("GET", kMilestones, 200, Json::array({milestone(1, "a", "closed"), milestone(2, "b", "x")}));
  // Red marks closed and green marks open. The spaces sit outside the escape sequences, so colour
  // does not alter the spacing.
  EXPECT_EQ(r.run({"ms", "list"}).out, "\n#1  \x1b[31mclosed\x1b[0m  a\n#2  \x1b[32mopen\x1b[0m  b\n\n");
}

TEST(MilestoneList, EmptyJsonAndFailure) {
  CmdRunner r;
  r.login();
  // The three responses answer the three list runs below in this order.
  r.http->respondJson("GET", kMilestones, 200, Json::array());
  r.http->respondJson("GET", kMilestones, 200, Json::array());
  r.http->respond("GET", kMilestones, 500, R"({"message":"boom"})");
  EXPECT_EQ(r.run({"milestone", "list", "-R", "o/r", "--page", "0", "--limit", "0"}).out, "No milestones found\n");
  // Zero for page and limit means not set, so the query is empty and the server's own defaults
  // apply.
  EXPECT_EQ(r.http->requests()[0].query, "");
  // With --json an empty list stays valid JSON instead of the sentence meant for people.
  EXPECT_EQ(r.run({"milestone", "list", "-R", "o/r", "--json"}).out, "[]\n");
  EXPECT_EQ(r.run({"milestone", "list", "-R", "o/r"}).err, "Error: failed to list milestones: HTTP 500: boom\n");
}

// Issue numbers are strings here, such as "I1", unlike the integer milestone numbers.
Json issue(const std::string& number, const std::string& title, const std::string& state) {
  return {{"number", number}, {"title", title}, {"state", state}};
}

TEST(MilestoneView, TextWithIssuesBySection) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open", "2025-01-31", "The first release"));
  // Mixed case and an unusual state are deliberate: "Closed" must land in the same section as
  // "closed", and "progressing" fits neither heading.
  r.http->respondJson("GET", kIssuesPath, 200,
                      Json::array({issue("I1", "Crash", "Closed"), issue("I2", "Docs", "open"),
                                   issue("I3", "Triage", "progressing"), issue("I4", "Typo", "closed")}));
  auto res = r.run({"milestone", "view", "5"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The open count is the total less the closed ones, 4 - 2 = 2, so it includes I3. The sections
  // match the state itself, which is why I3 is counted but appears under neither heading.
  EXPECT_EQ(res.out,
            "\n"
            "v1.0 #5\n"
            "  State: open\n"
            "  Due: 2025-01-31\n"
            "\n"
            "The first release\n"
            "\n"
            "Issues (4 total, 2 closed, 2 open)\n"
            "\n"
            "Closed:\n"
            "  #I1 Crash\n"
            "  #I4 Typo\n"
            "\n"
            "Open:\n"
            "  #I2 Docs\n"
            "\n"
            "  https://quarvel.com/o/r/milestones/5\n"
            "\n");
  // Asking for all states matters because the closed count is worked out from this same list.
  EXPECT_EQ(r.http->requests()[1].query, "milestone=5&page=1&per_page=100&state=all");
}

TEST(MilestoneView, JsonCountsAndOmissions) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "closed"));
  r.http->respondJson("GET", kIssuesPath, 200, Json::array());
  auto none = r.run({"milestone", "view", "5", "-R", "o/r", "--json"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  // Empty due date, description and issue list are left out, while the three counts remain even at
  // zero, so a script can read them unconditionally.
  EXPECT_EQ(none.out,
            "{\n  \"number\": 5,\n  \"title\": \"v1.0\",\n  \"state\": \"closed\",\n"
            "  \"url\": \"https://quarvel.com/o/r/milestones/5\",\n"
            "  \"total_issues\": 0,\n  \"closed_issues\": 0,\n  \"open_issues\": 0\n}\n");

  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open", "2025-01-31", "d"));
  Json page = Json::array();
  // A full page of 100 makes the command ask for another. The first 30 issues, 0 to 29, are closed
  // in upper case, which checks that counting ignores case too.
  for (int i = 0; i < 100; ++i) page.push_back(issue(std::to_string(i), "t", i < 30 ? "CLOSED" : "open"));
  r.http->respondJson("GET", kIssuesPath, 200, page);
  // A page with one entry is short, so paging ends here. "reopened" is not closed and so adds to
  // the open count: 101 - 30 = 71.
  r.http->respondJson("GET", kIssuesPath, 200, Json::array({issue("100", "t", "reopened")}));
  auto many = r.run({"milestone", "view", "5", "-R", "o/r", "--json"});
  ASSERT_EQ(many.exitCode, 0) << many.err;
  Json j = Json::parse(many.out);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Compares the order of the keys as well as their presence, which works because Json keeps the
  // order in which they were written.
  EXPECT_EQ(keys, (std::vector<std::string>{"number", "title", "state", "due_on", "description", "url", "issues",
                                            "total_issues", "closed_issues", "open_issues"}));
  EXPECT_EQ(j["issues"].size(), 101u);
  EXPECT_EQ(j["total_issues"], 101);
  EXPECT_EQ(j["closed_issues"], 30);
  EXPECT_EQ(j["open_issues"], 71);
  // Two requests from the first view, then the milestone and two issue pages from the second.
  EXPECT_EQ(r.http->requests().size(), 5u);
}

TEST(MilestoneView, WithoutIssuesAndWithoutDueOrDescription) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open"));
  auto text = r.run({"milestone", "view", "5", "-R", "o/r", "--issues=false"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, "\nv1.0 #5\n  State: open\n\n  https://quarvel.com/o/r/milestones/5\n\n");

  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open"));
  r.http->respondJson("GET", kIssuesPath, 200, Json::array());
  auto none = r.run({"milestone", "view", "5", "-R", "o/r"});
  // An empty list that was asked for prints "Issues: None", whereas --issues=false above leaves
  // the section out altogether.
  EXPECT_EQ(none.out, "\nv1.0 #5\n  State: open\n\nIssues: None\n\n  https://quarvel.com/o/r/milestones/5\n\n");
  EXPECT_EQ(r.http->requests().size(), 3u);  // the issue list only when asked
}

TEST(MilestoneView, RefusalsAndNotFound) {
  CmdRunner r;
  // Neither of these two runs names a repository or is logged in, so the flag conflict and the bad
  // number are reported ahead of those problems.
  auto both = r.run({"milestone", "view", "5", "--json", "--web"});
  EXPECT_EQ(both.err, "Error: cannot use --json with --web\n");
  EXPECT_EQ(both.exitCode, 2);
  auto bad = r.run({"milestone", "view", "five"});
  EXPECT_EQ(bad.err, "Error: invalid milestone number: five\n");

  r.login();
  r.http->respond("GET", kMilestone5, 404, R"({"message":"Not Found"})");
  auto missing = r.run({"milestone", "view", "5", "-R", "o/r"});
  EXPECT_EQ(missing.err, "Error: milestone #5 not found in o/r: HTTP 404: Not Found\n");
  EXPECT_EQ(missing.exitCode, 3);

  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open"));
  r.http->respond("GET", kIssuesPath, 403, R"({"message":"Forbidden"})");
  // The milestone itself loads, but a failing issue list fails the whole command. The 403 gives
  // exit code 4, where the 404 above gave 3.
  auto issues = r.run({"milestone", "view", "5", "-R", "o/r"});
  EXPECT_TRUE(issues.err.starts_with("Error: failed to list issues: ")) << issues.err;
  EXPECT_EQ(issues.exitCode, 4);
  EXPECT_TRUE(r.http->requests().size() == 3u);
}

TEST(MilestoneView, WebOpensTheDefaultHostPageAndListsNothing) {
  CmdRunner r;
  r.login();
  // The milestone is still fetched before the browser opens, but no issue request follows, as the
  // single recorded request confirms.
  r.http->respondJson("GET", kMilestone5, 200, milestone(5, "v1.0", "open"));
  ASSERT_EQ(r.run({"milestone", "view", "5", "-R", "o/r", "--web"}).exitCode, 0);
  EXPECT_EQ(r.io->testOut()->str(), "Opening https://quarvel.com/o/r/milestones/5 in your browser.\n");
  EXPECT_EQ(r.opened, std::vector<std::string>{"https://quarvel.com/o/r/milestones/5"});
  EXPECT_EQ(r.http->requests().size(), 1u);
}

TEST(MilestoneSchema, DescribesBothGroupsAndTheirFlags) {
  // Collects subcommand names in the order the schema lists them, so the comparisons below also
  // pin that order.
  auto names = [](const Json& j) {
    std::vector<std::string> out;
    for (const auto& c : j["subcommands"]) out.push_back(c["name"]);
    return out;
  };
  // Asks for the group by its alias, and the schema answers with the full topic and lists the
  // alias.
  Json ms = Json::parse(testkit::runQv({"schema", "ms"}).out);
  EXPECT_EQ(ms["topic"], "milestones");
  EXPECT_EQ(ms["aliases"], Json::array({"ms"}));
  EXPECT_EQ(names(ms), (std::vector<std::string>{"create", "delete", "edit", "list", "view"}));
  Json label = Json::parse(testkit::runQv({"schema", "label"}).out);
  EXPECT_EQ(label["topic"], "labels");
  EXPECT_EQ(names(label), (std::vector<std::string>{"create", "delete", "list"}));

  // Runs the schema command for one command path and picks out a flag by name. An unknown flag
  // gives a null value, which then fails the comparison in the caller.
  auto flagOf = [](const std::vector<std::string>& path, const std::string& name) {
    std::vector<std::string> args{"schema"};
    args.insert(args.end(), path.begin(), path.end());
    Json schema = Json::parse(testkit::runQv(args).out);
    for (const auto& f : schema["flags"])
      if (f["name"] == name) return f;
    return Json();
  };
  Json state = flagOf({"milestone", "edit"}, "state");
  EXPECT_EQ(state["shorthand"], "s");
  EXPECT_EQ(state["enum"], Json::array({"open", "closed"}));
  // Defaults are reported as text, so a boolean flag shows the string "true".
  EXPECT_EQ(flagOf({"milestone", "view"}, "issues")["default"], "true");
  EXPECT_EQ(flagOf({"label", "create"}, "color")["default"], "#ededed");
  EXPECT_EQ(flagOf({"label", "delete"}, "dry-run")["usage"], "Preview the deletion without deleting the label");
}

}  // namespace
}  // namespace qv
