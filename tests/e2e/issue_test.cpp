// The life of an issue, told with the built qv against the local test service.
#include <gtest/gtest.h>

#include <regex>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

// Follows one issue from creation to relabelling by running the built program against a local test
// service, then checks that long lists are fetched over one connection. The fixture logs in once,
// and later commands use the stored login. The steps of the first test build on the state left by
// those before, so they cannot be reordered without changing the expected numbers, counts and
// labels.
constexpr const char* kIssueToken = "qvt_dana_5c1e07b2";

class IssueStoryTest : public ::testing::Test {
 protected:
  IssueStoryTest() {
    s.service().addUser("dana", kIssueToken, "Dana");
    s.service().addUser("erik", "qvt_erik_77aa", "Erik");
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "dana", "name": "loom"}],
      "labels": [{"repo": "dana/loom", "name": "bug"}, {"repo": "dana/loom", "name": "docs"}],
      "milestones": [{"repo": "dana/loom", "title": "v2.0"}]})")));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kIssueToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Drops the requests of the login, so the log holds only what the commands under test send.
    s.service().clearRequests();
  }

  // For commands that must succeed without a word on standard error; expected failures go through
  // s.run or s.runPty. The checks are not fatal, so the result is returned even when they fail.
  RunResult ok(std::vector<std::string> args) {
    args.insert(args.end(), {"-R", "dana/loom"});
    RunResult r = s.run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
  }

  // Reads the issue back with a separate command, so a change is checked at the service and not by
  // the output of the command that made it.
  Json issueJson(const std::string& number) { return Json::parse(ok({"issue", "view", number, "--json"}).out); }

  QvSession s;
};

TEST_F(IssueStoryTest, CreateListViewEditCloseReopenAndLabel) {
  RunResult made = ok({"issue", "create", "-t", "Shuttle jams", "-b", "It jams at **full** speed.", "-l", "bug",
                       "-a", "dana,erik", "-m", "1"});
  EXPECT_EQ(made.out, "✓ Created issue #1 in dana/loom\n  https://quarvel.com/dana/loom/issues/1\n");
  auto posted = s.service().requests("POST", "/api/v5/repos/dana/loom/issues");
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // This issue has no labels, assignees or milestone, so the list forms below also meet empty
  // fields.
  ok({"issue", "create", "-t", "Warp snaps"});

  // The same two issues in every list form.
  RunResult simple = ok({"issue", "list"});
  // regex_match has to cover the whole output, so extra lines fail too. The newest issue comes
  // first, and "open" is padded to the width of "closed".
  EXPECT_TRUE(std::regex_match(simple.out, std::regex("#2 open   \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d Warp snaps\n"
                                                      "#1 open   \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d Shuttle jams\n")))
      << simple.out;
  RunResult table = ok({"issue", "list", "--format", "table"});
  EXPECT_TRUE(table.out.starts_with("NUMBER  STATE  UPDATED           TITLE\n#2      open   ")) << table.out;
  RunResult templated = ok({"issue", "list", "--template",
                            "{{range .}}{{.Number}}|{{.Title}}|{{range .Labels}}{{.Name}}{{end}}|"
                            "{{len .Assignees}}|{{with .Milestone}}{{.Title}}{{end}}{{\"\\n\"}}{{end}}"});
  // Issue 2 leaves the label and milestone parts empty and counts 0 assignees; issue 1 fills them
  // with bug, 2 and v2.0.
  EXPECT_EQ(templated.out, "2|Warp snaps||0|\n1|Shuttle jams|bug|2|v2.0\n");
  Json listed = Json::parse(ok({"issue", "list", "--json"}).out);
  ASSERT_EQ(listed.size(), 2u);
  // Index 1 is the older issue, and its number is a JSON string, not an integer.
  EXPECT_EQ(listed[1]["number"], "1");
  EXPECT_EQ(listed[1]["user"]["login"], "dana");
  EXPECT_EQ(listed[1]["assignees"][1]["login"], "erik");

  ok({"issue", "comment", "1", "-b", "Seen on the night shift too"});
  RunResult view = ok({"issue", "view", "1", "--comments"});
  EXPECT_TRUE(view.out.starts_with("\nShuttle jams #1\n  State: open\n  Author: dana\n")) << view.out;
  // Each line is looked for on its own, which leaves their order and the lines between them open.
  for (const char* line : {"  Milestone: v2.0\n", "  Assignees: dana, erik\n", "  Labels: bug\n", "  Comments: 1\n",
                           "\nIt jams at **full** speed.\n", "--- Comments (1) ---\n", "\nSeen on the night shift too\n"})
    EXPECT_NE(view.out.find(line), std::string::npos) << line << " in\n" << view.out;

  RunResult edited = ok({"issue", "edit", "1", "-t", "Shuttle jams at full speed"});
  EXPECT_EQ(edited.out, "✓ Updated issue #1 in dana/loom\n  https://quarvel.com/dana/loom/issues/1\n");
  EXPECT_EQ(issueJson("1")["title"], "Shuttle jams at full speed");

  // Closing asks for the number on a terminal and refuses without one.
  RunResult refused = s.run({"issue", "close", "1", "-R", "dana/loom", "-c", "Fixed by the new spring"});
  // Exit code 2 stands for a missing or wrong confirmation; an issue that does not exist gives 3
  // further down.
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(issueJson("1")["state"], "open");
  // Types the number of the other issue; "\r" is what the Enter key sends on a terminal.
  RunResult wrong = s.runPty({"issue", "close", "1", "-R", "dana/loom"},
                             {{"Type the issue number to confirm: ", "2\r"}});
  EXPECT_EQ(wrong.exitCode, 2) << wrong.out;
  EXPECT_EQ(issueJson("1")["state"], "open");
  RunResult closed = s.runPty({"issue", "close", "1", "-R", "dana/loom", "-c", "Fixed by the new spring"},
                              {{"! This will close issue #1 in dana/loom\r\nType the issue number to confirm: ", "1\r"}});
  EXPECT_EQ(closed.exitCode, 0) << closed.out;
  Json afterClose = issueJson("1");
  EXPECT_EQ(afterClose["state"], "closed");
  // The earlier comment and the one given on closing. The refused attempt carried the same text,
  // so a third would mean it was posted before the confirmation.
  EXPECT_EQ(afterClose["comments"], 2);
  // Without a state the list holds only open issues, so the closed one must be gone from it.
  EXPECT_EQ(ok({"issue", "list"}).out.find("Shuttle"), std::string::npos);
  EXPECT_NE(ok({"issue", "list", "-s", "closed"}).out.find("#1 closed"), std::string::npos);

  // Needs --yes, since ok() runs without a terminal to confirm on.
  RunResult reopened = ok({"issue", "reopen", "1", "--yes", "--json"});
  Json re = Json::parse(reopened.out);
  EXPECT_EQ(re["state"], "open");
  EXPECT_EQ(issueJson("1")["state"], "open");

  // Labels: the add output is the issue's whole set; removal is verified.
  EXPECT_EQ(ok({"issue", "label", "1", "--add", "docs"}).out, "✓ Added labels to issue #1: bug, docs\n");
  // The cross marks a removal, not a failure: ok() has already required exit code 0.
  EXPECT_EQ(ok({"issue", "label", "1", "--remove", "bug"}).out, "✗ Removed label 'bug' from issue #1\n");
  EXPECT_EQ(ok({"issue", "label", "1", "--list"}).out, "Labels on issue #1:\n  docs\n");
  EXPECT_EQ(ok({"issue", "label", "2", "--list"}).out, "No labels on issue #2\n");

  RunResult missing = s.run({"issue", "view", "9", "-R", "dana/loom"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_TRUE(missing.err.starts_with("Error: issue #9 not found in dana/loom")) << missing.err;

  // Nothing but the Authorization header ever carried the token.
  for (const auto& req : s.service().requests()) {
    // The log has not been cleared since the fixture was built, so this covers every request of
    // the test.
    EXPECT_EQ(req.query.find(kIssueToken), std::string::npos);
    EXPECT_EQ(req.body.find(kIssueToken), std::string::npos);
  }
}

// Long lists page through one TLS connection.
TEST_F(IssueStoryTest, PagingReusesOneConnection) {
  // Seeded directly, as creating 1100 entries through the program would take a run for each.
  Json seed = {{"issues", Json::array()}, {"comments", Json::array()}};
  for (int i = 1; i <= 100; ++i)
    seed["issues"].push_back({{"repo", "dana/loom"}, {"title", "Issue " + std::to_string(i)}});
  for (int i = 1; i <= 1000; ++i)
    seed["comments"].push_back({{"repo", "dana/loom"}, {"issue", 1}, {"body", "note " + std::to_string(i)}});
  ASSERT_TRUE(s.service().seed(seed));

  // The login has already used the service, so only the growth of this count says anything about
  // the next command.
  size_t before = s.service().proxyConnects().size();
  RunResult listed = ok({"issue", "list", "--limit", "100", "--json"});
  EXPECT_EQ(Json::parse(listed.out).size(), 100u);
  EXPECT_EQ(s.service().proxyConnects().size(), before + 1);

  before = s.service().proxyConnects().size();
  s.service().clearRequests();
  Json comments = Json::parse(ok({"issue", "comments", "1", "--json"}).out);
  ASSERT_EQ(comments.size(), 1000u);
  EXPECT_EQ(comments[0]["body"], "note 1");
  // With the first entry above, this shows that the pages were joined in order.
  EXPECT_EQ(comments[999]["body"], "note 1000");
  EXPECT_EQ(s.service().proxyConnects().size(), before + 1);
  // At least ten requests for 1000 comments prove that the single connection really carried
  // several pages.
  EXPECT_GE(s.service().requests("GET", "/api/v5/repos/dana/loom/issues/1/comments").size(), 10u);
}

}  // namespace
}  // namespace qv::e2e
