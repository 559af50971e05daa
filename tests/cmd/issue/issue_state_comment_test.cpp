/*
 * Tests the issue commands that change something, close, reopen, comment and comment edit,
 * together with the comments listing. Answers are queued on a fake HTTP layer by method and path,
 * the command is run, and the output and the recorded requests are compared. For close and reopen
 * the order is confirm, post the optional comment, fetch the issue, then patch it, so a refused
 * confirmation leaves nothing recorded. Runs on one runner share its request list, so counts add
 * up across them.
 */
#include <gtest/gtest.h>

#include "issue_fixtures.h"

namespace qv {
namespace {

using issuetest::issueJson;
using issuetest::kIssues;
using testkit::CmdRunner;

// The update path names only the owner; the repository travels in the form body as repo=r.
const std::string kPatch = "/api/v5/repos/o/issues/123";

TEST(IssueClose, TypedNumberConfirmsThenCommentsAndCloses) {
  CmdRunner r;
  issuetest::prepare(r);
  // The typed answer is trimmed, so the blanks around 123 still match the issue number.
  issuetest::promptWith(r, "  123 \n");
  r.http->respondJson("POST", kIssues + "/123/comments", 201, {{"id", 1}, {"body", "Fixed"}});
  r.http->respondJson("GET", kIssues + "/123", 200, issueJson("123"));
  r.http->respondJson("PATCH", kPatch, 200, issueJson("123", "closed"));
  auto res = r.run({"issue", "close", "123", "-c", "Fixed"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.err, "! This will close issue #123 in o/r\nType the issue number to confirm: ");
  EXPECT_EQ(res.out, "✗ Closed issue #123 in o/r\n");
  const auto& reqs = r.http->requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, R"({"body":"Fixed"})");
  // The title comes from the GET answer, so the issue has to be fetched before the PATCH. The
  // request says close, while the service reports the state as closed.
  EXPECT_EQ(reqs[2].body, "repo=r&state=close&title=Issue+123");
}

TEST(IssueClose, RefusalsSendNothing) {
  for (const char* word : {"close", "reopen"}) {
    CmdRunner r;
    issuetest::prepare(r);
    auto res = r.run({"issue", word, "123", "-c", "x"});
    EXPECT_EQ(res.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());

    issuetest::promptWith(r, "yes\n");
    auto wrong = r.run({"issue", word, "123"});
    // The prompt is printed first, so the comparison starts at "Error:". If that text were absent,
    // substr would throw std::out_of_range and the test would fail.
    EXPECT_EQ(wrong.err.substr(wrong.err.find("Error:")), "Error: confirmation did not match expected value\n");
    EXPECT_TRUE(r.http->requests().empty());
  }
  // With no login the authentication error wins, although --yes is missing too.
  CmdRunner unauth;
  unauth.setBaseRepo("o/r");
  auto res = unauth.run({"issue", "close", "123"});
  EXPECT_EQ(res.err, "Error: not authenticated. Run: qv auth login\n");
  EXPECT_EQ(res.exitCode, 4);
}

TEST(IssueReopen, JsonRecordCarriesCommentOnlyWhenGiven) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("POST", kIssues + "/123/comments", 201, {{"id", 1}});
  r.http->respondJson("GET", kIssues + "/123", 200, issueJson("123", "closed"));
  r.http->respondJson("PATCH", kPatch, 200, issueJson("123", "open"));
  // +123 is read as the number 123: the request paths and the record carry it without the sign.
  auto res = r.run({"issue", "reopen", "+123", "--yes", "--json", "--comment", "Again"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "{\n  \"number\": 123,\n  \"state\": \"open\",\n  \"owner\": \"o\",\n  \"repo\": \"r\",\n"
            "  \"url\": \"https://quarvel.com/o/r/issues/123\",\n  \"comment\": \"Again\"\n}\n");

  r.http->respondJson("GET", kIssues + "/123", 200, issueJson("123", "closed"));
  r.http->respondJson("PATCH", kPatch, 200, issueJson("123", "open"));
  auto plain = r.run({"issue", "reopen", "123", "--yes"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "✓ Reopened issue #123 in o/r\n");

  r.http->respondJson("GET", kIssues + "/123", 200, issueJson("123", "closed"));
  r.http->respondJson("PATCH", kPatch, 200, issueJson("123", "open"));
  auto noComment = r.run({"issue", "reopen", "123", "--yes", "--json"});
  EXPECT_FALSE(Json::parse(noComment.out).contains("comment"));
}

TEST(IssueComment, AddsAndReportsWithCutPreview) {
  CmdRunner r;
  issuetest::prepare(r);
  std::string body(150, 'a');
  r.http->respondJson("POST", kIssues + "/5/comments", 201,
                      {{"id", 777}, {"user", {{"login", "me"}}}, {"created_at", "2024-03-05T22:07:09+08:00"}});
  auto res = r.run({"issue", "comment", "5", "--body", body});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The preview keeps the first 100 of 150 bytes and adds three dots; the request checked below
  // still carries all 150. The time shows seconds here and keeps the clock of its +08:00 offset.
  EXPECT_EQ(res.out, "✓ Added comment to issue #5\n  ID: 777\n  Author: me\n  Created: 2024-03-05 22:07:09\n  Body: " +
                         std::string(100, 'a') + "...\n");
  EXPECT_EQ(Json::parse(r.http->requests()[0].body)["body"], body);

  // Three-byte characters: byte 100 falls inside the 34th one, which is dropped whole.
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "中";
  r.http->respondJson("POST", kIssues + "/5/comments", 201, {{"id", "c-1"}});
  auto cut = r.run({"issue", "comment", "5", "-b", wide});
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  // 33 characters of 3 bytes make 99, and a 34th would end at byte 102, past the limit of 100.
  // Author and Created lines are missing because the answer has neither field.
  EXPECT_EQ(cut.out, "✓ Added comment to issue #5\n  ID: c-1\n  Body: " + wide.substr(0, 99) + "...\n");

  r.http->respondJson("POST", kIssues + "/5/comments", 201, {{"id", 778}, {"created_at", nullptr}});
  auto json = r.run({"issue", "comment", "5", "-b", body, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // A numeric ID is written as a string, as IDs can also be text such as c-1. The body is the one
  // given on the command line, uncut, because the answer holds none.
  EXPECT_EQ(json.out, "{\n  \"id\": \"778\",\n  \"url\": \"https://quarvel.com/o/r/issues/5#comment_778\",\n"
                      "  \"body\": \"" + body + "\"\n}\n");
}

TEST(IssueComment, MissingBodyAndArgumentRules) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"comment", "5"}, "comment body is required. Use --body or --body-file flag"},
      {{"comment", "5", "--body-file", "-"}, "comment body is required. Use --body or --body-file flag"},
      {{"comment", "edit", "1", "2"}, "accepts at most 1 arg(s), received 2"},
      {{"comment", "edit", "-b", "x"}, "comment ID is required. Use an argument or --id flag"},
      {{"comment", "edit", "9", "-F", "-"}, "comment body is required. Use --body or --body-file flag"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    issuetest::prepare(r);
    // Standard input holds only blanks, so reading it through - counts as no body at all.
    r.io = IOStreams::test(" \n\t\n");
    // This pointer does not follow r.io, so it must be set again after the streams are replaced.
    r.factory.io = r.io.get();
    std::vector<std::string> args{"issue"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());
  }
}

TEST(IssueCommentEdit, ArgumentWinsOverId) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("PATCH", kIssues + "/comments/987", 200, {{"id", 987}, {"updated_at", "2024-03-05T22:07:09Z"}});
  auto res = r.run({"issue", "comment", "edit", "987", "--id", "123", "-b", "new"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Updated issue comment 987\n  Updated: 2024-03-05 22:07\n");
  ASSERT_EQ(r.http->requests().size(), 1u);
  EXPECT_EQ(r.http->requests()[0].body, R"({"body":"new"})");

  // A comment ID that would climb out of its path is refused, not sent elsewhere.
  auto dots = r.run({"issue", "comment", "edit", "..", "-b", "x"});
  EXPECT_NE(dots.exitCode, 0);
  EXPECT_EQ(r.http->requests().size(), 1u);
}

Json comment(int id, const std::string& created, const std::string& updated, const std::string& body) {
  return {{"id", id}, {"body", body}, {"user", {{"login", "u" + std::to_string(id)}}},
          {"created_at", created}, {"updated_at", updated}};
}

TEST(IssueComments, ListsWithLimitAndUpdates) {
  CmdRunner r;
  issuetest::prepare(r);
  Json page = Json::array();
  page.push_back(comment(1, "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z", "line one\nline two"));
  page.push_back(comment(2, "2024-01-02T10:00:00Z", "2024-01-03T11:30:00Z", ""));
  for (int i = 3; i <= 5; ++i) page.push_back(comment(i, "2024-01-04T10:00:00Z", "", "x"));
  r.http->respondJson("GET", kIssues + "/5/comments", 200, page);
  auto res = r.run({"issue", "comments", "5", "--limit", "2", "--order", "desc", "--since", "2024-01-01"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The limit is applied after the fetch: five comments arrive, two are shown, and "2 total"
  // counts the shown ones. Updated appears only for the second, whose update time differs from its
  // creation, and both lines of the first body are indented.
  EXPECT_EQ(res.out,
            "\nComments on issue #5 (2 total):\n\n"
            "#1) ID: 1\n   Author: u1 at 2024-01-01 10:00\n\n   line one\n   line two\n\n"
            "#2) ID: 2\n   Author: u2 at 2024-01-02 10:00\n   Updated: 2024-01-03 11:30\n\n");
  // The page size stays 100 although --limit is 2, and --since is passed on as typed, not widened
  // to a full time as in issue list.
  EXPECT_EQ(r.http->requests()[0].query, "order=desc&page=1&per_page=100&since=2024-01-01");

  r.http->respondJson("GET", kIssues + "/5/comments", 200, Json::array());
  auto none = r.run({"issue", "comments", "5"});
  EXPECT_EQ(none.out, "No comments on issue #5\n");
  r.http->respondJson("GET", kIssues + "/5/comments", 200, Json::array());
  auto nullJson = r.run({"issue", "comments", "5", "--json"});
  // An empty result is null here, where issue list writes [].
  EXPECT_EQ(nullJson.out, "null\n");
}

TEST(IssueComments, OrderIsCheckedAfterAuthentication) {
  CmdRunner r;
  r.setBaseRepo("o/r");
  auto unauth = r.run({"issue", "comments", "5", "--order", "newest"});
  EXPECT_EQ(unauth.exitCode, 4);
  // Logging in on the same runner lets the second run reach the order check; the first stopped at
  // code 4 with the same bad value.
  r.login();
  auto res = r.run({"issue", "comments", "5", "--order", "newest"});
  EXPECT_EQ(res.err, "Error: invalid order \"newest\": must be asc or desc\n");
  EXPECT_EQ(res.exitCode, 2);
  EXPECT_TRUE(r.http->requests().empty());
}

}  // namespace
}  // namespace qv
