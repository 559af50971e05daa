/*
 * Checks the commands that add a comment to a pull request, list its comments and reply to a
 * discussion. Each test signs in through the shared fixture, scripts the HTTP answers, runs the
 * command and compares the printed text and, where something is posted, the JSON body sent.
 * Refused arguments are checked for their message and exit code 2. Requests are recorded in order
 * on the runner, so the indexes into requests() follow the order of the runs.
 */
#include <gtest/gtest.h>

#include "pr_fixtures.h"

namespace qv {
namespace {

using prtest::prPath;
using testkit::CmdRunner;

// Posting uses this path as it stands; listing adds the page and page size.
const std::string kComments = prPath(5) + "/comments";

TEST(PrComment, GeneralAndInlineComments) {
  CmdRunner r;
  prtest::prepare(r);
  // Longer than the 100 characters shown in the output, so the text is cut and "..." added, while
  // the request still carries all 150.
  std::string body(150, 'x');
  // The response has no body, so the printed one comes from what was sent. Position 3.7 is printed
  // as 3, and the time keeps the clock reading of its own offset instead of being converted.
  r.http->respondJson("POST", kComments, 201,
                      {{"id", 31}, {"user", {{"login", "me"}}}, {"created_at", "2024-03-05T22:07:09+08:00"},
                       {"diff_file", "src/a.c"}, {"diff_position", 3.7}});
  auto inline_ = r.run({"pr", "comment", "5", "-b", body, "--path", "src/a.c", "--position", "3"});
  ASSERT_EQ(inline_.exitCode, 0) << inline_.err;
  EXPECT_EQ(inline_.out, "✓ Added comment to pull request #5\n  ID: 31\n  Author: me\n  Created: 2024-03-05 22:07:09\n"
                         "  File: src/a.c (position 3)\n  Body: " + std::string(100, 'x') + "...\n");
  // Compared as parsed JSON so that key order does not matter; the position must be a number, not
  // the string from the command line.
  EXPECT_EQ(Json::parse(r.http->requests()[0].body), (Json{{"body", body}, {"path", "src/a.c"}, {"position", 3}}));

  // An id may also be a string. The link is built from it, giving #comment_n-1.
  r.http->respondJson("POST", kComments, 201, {{"id", "n-1"}});
  auto general = r.run({"pr", "comment", "5", "-b", "hi", "--position", "3", "--json"});
  ASSERT_EQ(general.exitCode, 0) << general.err;
  // A position without a path has no file to refer to and is dropped, leaving a general comment.
  EXPECT_EQ(r.http->requests()[1].body, R"({"body":"hi"})");
  EXPECT_EQ(general.out, "{\n  \"id\": \"n-1\",\n  \"url\": \"https://quarvel.com/o/r/pulls/5#comment_n-1\",\n"
                         "  \"body\": \"hi\"\n}\n");

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The arguments are refused for the first rule they break: an inline comment needs a position,
  // and -2 is present but out of range.
  const Case refusals[] = {
      {{"--path", "a.c", "-b", "x"}, "--position is required when --path is specified for inline comments"},
      {{"--path", "a.c", "-b", "x", "--position", "-2"}, "--position must be greater than 0"},
      {{}, "comment body is required. Use --body or --body-file flag"},
  };
  for (const auto& c : refusals) {
    CmdRunner fresh;  // not even signed in: these are checked first
    std::vector<std::string> args = {"pr", "comment", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = fresh.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, 2);
  }
}

// The discussion id is derived from the number, so comment 4 belongs to d4 and the two can be told
// apart in the output.
Json comment(int id, const std::string& body) {
  return {{"id", id}, {"discussion_id", "d" + std::to_string(id)}, {"body", body}, {"user", {{"login", "u"}}},
          {"created_at", "2024-03-05T22:07:09+08:00"}};
}

// The limit keeps the end of the list, not its start. Of five comments, --limit 2 shows IDs 4 and
// 5, numbered 1 and 2, and the total counts those shown.
TEST(PrComments, LatestOnesNumberedFromOne) {
  CmdRunner r;
  prtest::prepare(r);
  Json five = Json::array();
  for (int i = 1; i <= 5; ++i) five.push_back(comment(i, "c" + std::to_string(i)));
  // Only the last comment gets the optional fields, so the output shows one entry with the Type
  // and File lines and one without.
  five[4]["comment_type"] = "DiffNote";
  five[4]["resolved"] = true;
  five[4]["diff_file"] = "a.c";
  five[4]["diff_position"] = 7;
  five[4]["body"] = "line one\nline two";
  // The page size stays 100 whatever the limit is, because the newest comments come last and are
  // picked after the read.
  r.http->respondJson("GET", kComments + "?page=1&per_page=100", 200, five);
  auto res = r.run({"pr", "comments", "5", "-R", "o/r", "--limit", "2"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "\nComments on PR #5 (2 total):\n\n"
            "#1) ID: 4\n   Discussion ID: d4\n   Author: u at 2024-03-05 22:07\n\n   c4\n\n"
            "#2) ID: 5\n   Discussion ID: d5\n   Author: u at 2024-03-05 22:07\n   Type: DiffNote [resolved]\n"
            "   File: a.c (position 7)\n\n   line one\n   line two\n\n");

  // An empty list is valid JSON for scripts and a sentence for people; both count as success.
  r.http->respondJson("GET", kComments + "?page=1&per_page=100", 200, Json::array());
  EXPECT_EQ(r.run({"pr", "comments", "5", "-R", "o/r", "--json"}).out, "[]\n");
  r.http->respondJson("GET", kComments + "?page=1&per_page=100", 200, Json::array());
  EXPECT_EQ(r.run({"pr", "comments", "5", "-R", "o/r"}).out, "No comments on PR #5\n");
}

TEST(PrReply, RepliesToADiscussion) {
  CmdRunner r;
  prtest::prepare(r);
  // A note id of 0 means there is none to show, so only the discussion ID is printed.
  r.http->respondJson("POST", prPath(5) + "/discussions/abc/comments", 201, {{"id", "abc"}, {"noteId", 0}});
  auto res = r.run({"pr", "reply", "5", "-R", "o/r", "--discussion", "abc", "--body", "Thanks"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Replied to discussion abc\n  Discussion ID: abc\n");
  EXPECT_EQ(r.http->requests()[0].body, R"({"body":"Thanks"})");

  // An empty value is treated like a missing flag; otherwise the request path would contain an
  // empty segment.
  auto empty = r.run({"pr", "reply", "5", "-R", "o/r", "--discussion", "", "--body", "x"});
  EXPECT_EQ(empty.err, "Error: discussion ID is required. Use --discussion flag\n");
  EXPECT_EQ(empty.exitCode, 2);
  auto missing = r.run({"pr", "reply", "5", "-R", "o/r", "--body", "x"});
  EXPECT_EQ(missing.exitCode, 2);
  // The count is still that of the first reply, so neither refusal sent anything.
  EXPECT_EQ(r.http->requests().size(), 1u);
}

}  // namespace
}  // namespace qv
