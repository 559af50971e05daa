/*
 * Runs the commit commands through a test runner and compares exit codes, printed text and, where
 * it matters, the request sent. A test signs in, registers one reply for each request it expects
 * to be answered, and then runs the command, so the order is always reply first, run second. The
 * builders commitJson and comment produce the service's answers and leave out fields on purpose,
 * which shows what the commands print when data is absent. State such as the terminal setting
 * lives in the runner and stays in force for later runs of the same test.
 */
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

const std::string kBase = "/api/v5/repos/o/r";

// Setting the base repository lets the view tests leave out -R. The comment tests skip this helper
// and pass -R themselves.
void prepare(CmdRunner& r) {
  r.login();
  r.setBaseRepo("o/r");
}

// Top-level keys of extra are added to the sample or replace its own. The merge is not deep: an
// extra "commit" object would drop the author and the message together.
Json commitJson(Json extra = Json::object()) {
  // The date has a fraction and a +08:00 offset because the view reformats both: the fraction .5
  // survives and the offset is printed twice, as "+0800 +0800".
  Json j = {{"sha", "abc123"},
            {"html_url", "https://quarvel.com/o/r/commit/abc123"},
            {"commit",
             {{"author", {{"name", "Ann"}, {"email", "ann@x.test"}, {"date", "2024-03-05T22:07:09.5+08:00"}}},
              {"message", "Subject\n\nBody line"}}}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

TEST(CommitView, PrintsHeaderIndentedMessageStatsAndFiles) {
  CmdRunner r;
  prepare(r);
  // The show_diff=true query comes from --show-diff; the view tests without that flag register the
  // bare path.
  r.http->respondJson("GET", kBase + "/commits/abc123?show_diff=true", 200,
                      commitJson({{"stats", {{"additions", 4}, {"deletions", 1}}},
                                  {"files", Json::array({{{"filename", "a.txt"}, {"status", "added"}},
                                                         {{"filename", "b.txt"}}})}}));
  auto res = r.run({"commit", "view", "abc123", "--show-diff"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The empty line of the message still gets its four spaces of indent. The file count of 2 is the
  // length of "files", while 4 and 1 come from "stats". The entry for b.txt has no status and is
  // listed as modified.
  EXPECT_EQ(res.out,
            "\nCommit: abc123\nAuthor: Ann <ann@x.test>\nDate: 2024-03-05 22:07:09.5 +0800 +0800\n\n"
            "    Subject\n    \n    Body line\n\n  https://quarvel.com/o/r/commit/abc123\n\n"
            "  2 files changed, 4 insertions(+), 1 deletions(-)\n\n"
            "--- Files ---\n\nadded\ta.txt\nmodified\tb.txt\n\n");
}

TEST(CommitView, StatsWithoutFilesAndNoCommitInformation) {
  CmdRunner r;
  prepare(r);
  // With no "commit" object in the reply, the Author and Date lines and the message all disappear.
  // The stats line still prints, counting 0 files because "files" is absent too.
  r.http->respondJson("GET", kBase + "/commits/abc123", 200,
                      {{"sha", "abc123"}, {"html_url", "u"}, {"stats", {{"additions", 2}, {"deletions", 3}}}});
  auto res = r.run({"commit", "view", "abc123"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "\nCommit: abc123\n\n  u\n\n  0 files changed, 2 insertions(+), 3 deletions(-)\n\n");
}

TEST(CommitView, WebWinsOverJsonAndMissingCommitIsExitThree) {
  CmdRunner r;
  prepare(r);
  r.http->respondJson("GET", kBase + "/commits/abc123", 200, commitJson());
  // Both flags are given at once to fix their priority: the browser message replaces the JSON, and
  // r.opened records the address.
  auto web = r.run({"commit", "view", "abc123", "--web", "--json"});
  ASSERT_EQ(web.exitCode, 0) << web.err;
  EXPECT_EQ(web.out, "Opening https://quarvel.com/o/r/commit/abc123 in your browser.\n");
  EXPECT_EQ(r.opened, std::vector<std::string>{"https://quarvel.com/o/r/commit/abc123"});

  r.http->respondJson("GET", kBase + "/commits/abc123", 200, commitJson());
  auto json = r.run({"commit", "view", "abc123", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(Json::parse(json.out)["commit"]["message"], "Subject\n\nBody line");

  // The path is spelled out because -R x/y must override the base repository o/r set by prepare. A
  // 404 becomes exit code 3, and the message names the repository that was really asked.
  r.http->respond("GET", "/api/v5/repos/x/y/commits/nope", 404, R"({"message":"Not Found"})");
  auto missing = r.run({"commit", "view", "nope", "-R", "x/y"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_EQ(missing.err, "Error: commit nope not found in x/y: HTTP 404: Not Found\n");
}

TEST(CommitDiffPatch, PrintTheTextAsSentAndNeedTheRepoFlag) {
  CmdRunner r;
  prepare(r);
  // Two rounds of replies are needed, since both commands run once into a pipe and once on a
  // terminal.
  for (int i = 0; i < 2; ++i) {
    r.http->respond("GET", kBase + "/commit/abc/diff", 200, "diff --git a/x b/x\n+\x1b[31m");
    r.http->respond("GET", kBase + "/commit/abc/patch", 200, "From abc\r\n+\x1b[31m\r\n");
  }
  // Into a pipe: the service's bytes, for git apply or git am.
  auto diff = r.run({"commit", "diff", "abc", "-R", "o/r"});
  ASSERT_EQ(diff.exitCode, 0) << diff.err;
  // The raw escape byte passes through, and no newline is added to a text that ends without one.
  EXPECT_EQ(diff.out, "diff --git a/x b/x\n+\x1b[31m");
  EXPECT_EQ(r.run({"commit", "patch", "abc", "-R", "o/r"}).out, "From abc\r\n+\x1b[31m\r\n");
  // On a terminal control characters from the service are shown, never obeyed.
  r.io->setStdoutTTY(true);
  // The byte 0x1b is shown as the two characters ^[ and a newline is appended.
  EXPECT_EQ(r.run({"commit", "diff", "abc", "-R", "o/r"}).out, "diff --git a/x b/x\n+^[[31m\n");
  // Carriage returns are dropped here, and the closing newline is added even though the text
  // already ends with one, hence two at the end.
  EXPECT_EQ(r.run({"commit", "patch", "abc", "-R", "o/r"}).out, "From abc\n+^[[31m\n\n");
  r.io->setStdoutTTY(false);

  // The working copy is not a fallback here.
  auto noRepo = r.run({"commit", "diff", "abc"});
  EXPECT_EQ(noRepo.exitCode, 2);
  EXPECT_EQ(noRepo.err, "Error: no repository specified. Use -R owner/repo\n");

  r.http->respond("GET", kBase + "/commit/zzz/patch", 404, R"({"message":"Not Found"})");
  auto missing = r.run({"commit", "patch", "zzz", "-R", "o/r"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_EQ(missing.err, "Error: failed to get commit patch: HTTP 404: Not Found\n");
}

// The id is a Json value so that a test can send it as the number 17 or as the string "17". An
// empty login leaves "user" out altogether, which the list commands show as "unknown".
Json comment(Json id, const std::string& body, const std::string& login = "ann") {
  Json c = {{"id", id}, {"body", body}, {"created_at", "2024-03-05T10:00:00Z"}};
  if (!login.empty()) c["user"] = {{"login", login}};
  return c;
}

TEST(CommitComments, CreateEditAndView) {
  CmdRunner r;
  r.login();
  r.http->respondJson("POST", kBase + "/commits/abc/comments", 201, comment(17, "Nice"));
  auto created = r.run({"commit", "comments", "create", "abc", "-R", "o/r", "--body", "Nice"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.out, "✓ Created comment #17\n");
  // The raw body is compared, so an additional member in the request would fail here.
  EXPECT_EQ(r.http->requests().back().body, R"({"body":"Nice"})");

  // The id arrives as a string this time and must still print as #17, without quotes.
  r.http->respondJson("PATCH", kBase + "/comments/17", 200, comment("17", "Better"));
  auto edited = r.run({"commit", "comments", "edit", "17", "-R", "o/r", "-b", "Better"});
  ASSERT_EQ(edited.exitCode, 0) << edited.err;
  EXPECT_EQ(edited.out, "✓ Updated comment #17\n");

  // The reply is an array holding one comment, and view has to take the comment out of it. With no
  // user in it, no author line is printed.
  r.http->respondJson("GET", kBase + "/comments/17", 200, Json::array({comment(17, "Body", "")}));
  auto viewed = r.run({"commit", "comments", "view", "17", "-R", "o/r"});
  ASSERT_EQ(viewed.exitCode, 0) << viewed.err;
  EXPECT_EQ(viewed.out, "\nComment: #17\nCreated: 2024-03-05T10:00:00Z\n\nBody\n\n");

  r.http->respond("GET", kBase + "/comments/99", 404, R"({"message":"Not Found"})");
  auto missing = r.run({"commit", "comments", "view", "99", "-R", "o/r"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_EQ(missing.err, "Error: commit comment 99 not found in o/r: HTTP 404: Not Found\n");

  auto noBody = r.run({"commit", "comments", "create", "abc", "-R", "o/r"});
  EXPECT_EQ(noBody.exitCode, 2);
}

TEST(CommitComments, ListPadsIdsCutsLongBodiesAndChecksPaging) {
  CmdRunner r;
  r.login();
  std::string sixty(57, 'x');
  sixty += "é";  // a character across the 47-byte cut must not be split
  std::string fifty(50, 'y');
  // Ids of one and four digits test the padding. In the second body 46 z's are followed by a
  // two-byte character that fills bytes 47 and 48, so a cut after 47 bytes would fall inside it.
  r.http->respondJson("GET", kBase + "/comments?per_page=20&page=1", 200,
                      Json::array({comment(7, fifty), comment(1234, std::string(46, 'z') + "é" + sixty, "")}));
  auto res = r.run({"commit", "comments", "list", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The id column is as wide as the longest id plus two spaces: "#7" gets five spaces, "#1234"
  // gets two. A body of exactly 50 bytes is printed whole. The long one falls back to its 46 z's
  // before the dots, keeping the two-byte character in one piece.
  EXPECT_EQ(res.out, "\n#7     ann  " + fifty + "\n#1234  unknown  " + std::string(46, 'z') + "...\n\n");

  // The values sit just outside the accepted ranges: page starts at 1, and per-page runs from 1 to
  // 100. The error names the long flag.
  for (auto [flag, value, message] : {std::tuple{"--page", "0", "--page must be greater than 0"},
                                      std::tuple{"--per-page", "0", "--per-page must be greater than 0"},
                                      std::tuple{"--per-page", "101", "--per-page must not exceed 100"}}) {
    auto bad = r.run({"commit", "comments", "list", "-R", "o/r", flag, value});
    EXPECT_EQ(bad.exitCode, 2) << flag;
    EXPECT_EQ(bad.err, std::string("Error: ") + message + "\n");
  }

  // The order parameter appears in the query when --order is given; the default request above has
  // none.
  r.http->respondJson("GET", kBase + "/comments?per_page=5&page=2&order=asc", 200, Json::array());
  auto json = r.run({"commit", "comments", "list", "-R", "o/r", "-p", "2", "-P", "5", "--order", "asc", "--json"});
  EXPECT_EQ(json.out, "[]\n");
  // A JSON null in place of an array counts as an empty list, not as an error.
  r.http->respondJson("GET", kBase + "/comments?per_page=20&page=1", 200, nullptr);
  EXPECT_EQ(r.run({"commit", "comments", "list", "-R", "o/r"}).out, "No comments found.\n");
}

TEST(CommitComments, ListBySHAPassesPagingUncheckedAndShowsWholeBodies) {
  CmdRunner r;
  r.login();
  // A page size of 0 sends no paging at all.
  r.http->respondJson("GET", kBase + "/commits/abc/comments", 200,
                      Json::array({comment(3, "line one\nline two"), comment(10, "x", "")}));
  auto res = r.run({"commit", "comments", "list-by-sha", "abc", "-R", "o/r", "--per-page", "0"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Two spaces are put before the body as a whole, not before every line, so "line two" starts at
  // the margin. Nothing is shortened here, unlike in the plain list.
  EXPECT_EQ(res.out,
            "\nComments for commit abc:\n\n#3   ann at 2024-03-05T10:00:00Z\n  line one\nline two\n\n"
            "#10  unknown at 2024-03-05T10:00:00Z\n  x\n\n");
  // A page size of 200 and a page of 0 are both refused by the plain list, yet here they reach the
  // service as typed.
  r.http->respondJson("GET", kBase + "/commits/abc/comments?per_page=200&page=0", 200, Json::array());
  auto none = r.run({"commit", "comments", "list-by-sha", "abc", "-R", "o/r", "-P", "200", "-p", "0"});
  EXPECT_EQ(none.out, "No comments found for commit abc.\n");
}

}  // namespace
}  // namespace qv
