/*
 * Runs the pull request commands that change something (merge, review, test, close, reopen, ready
 * and edit) against queued HTTP responses, and checks what they print and send. The order of
 * requests matters as much as their content: checks must precede an irreversible step, and
 * comments are posted before or after the main call depending on the command. The trace helper
 * gives that order as "METHOD path" strings. As the log is shared by the runs of one test, some
 * checks look at the last request or at the growth in count.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "pr_fixtures.h"

namespace qv {
namespace {

using prtest::prJson;
using prtest::prPath;
using testkit::CmdRunner;

TEST(PrMerge, ConfirmsByNumberMergesAndDeletesTheForkBranch) {
  CmdRunner r;
  prtest::prepare(r);
  // The spaces around the 4 show that the typed answer is trimmed before it is compared with the
  // PR number.
  r.answerPrompt(" 4 \n");
  // The head branch lives in the fork me/r while the PR belongs to o/r. Deletion must go to the
  // fork, since the same branch name in o/r could be someone else's work.
  Json fromFork = {{"head", {{"ref", "fix/it"}, {"repo", {{"full_name", "me/r"}}}}}};
  r.http->respondJson("GET", prPath(4), 200, prJson(4, "open", fromFork));
  r.http->respondJson("PUT", prPath(4) + "/merge", 200, prJson(4, "merged", {{"merged", true}}));
  // The slash in fix/it is encoded as %2F, so the branch name stays a single path segment.
  r.http->respond("DELETE", "/api/v5/repos/me/r/branches/fix%2Fit", 204);
  auto res = r.run({"pr", "merge", "4", "-R", "o/r", "--delete-branch", "--method", "fast"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.err, "! This will merge PR #4 PR 4\nType the PR number to confirm: ");
  EXPECT_EQ(res.out, "✓ Merged PR #4\n  Deleted branch fix/it\n");
  EXPECT_EQ(r.http->requests()[1].body, R"({"merge_method":"fast"})");

  r.http->respondJson("GET", prPath(4), 200, prJson(4));
  r.http->respondJson("PUT", prPath(4) + "/merge", 200, prJson(4, "merged"));
  auto json = r.run({"pr", "merge", "4", "-R", "o/r", "--yes", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  Json j = Json::parse(json.out);
  EXPECT_EQ(j["merged"], true);
  EXPECT_EQ(j["pull_request"]["state"], "merged");
  // No deletion was requested in this run, so the key is absent rather than empty or false.
  EXPECT_FALSE(j.contains("deleted_branch"));
}

// No PUT is queued for any of these runs, so they have to stop after reading the PR at the latest.
TEST(PrMerge, RefusalsMergeNothing) {
  CmdRunner r;
  prtest::prepare(r);
  r.http->respondJson("GET", prPath(4), 200, prJson(4));
  auto piped = r.run({"pr", "merge", "4", "-R", "o/r"});
  EXPECT_EQ(piped.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(piped.exitCode, 2);

  // The head names a branch but no repository, so there is no telling where to delete it. The next
  // case goes further and has no head at all, which is why its message cannot name the branch.
  r.http->respondJson("GET", prPath(4), 200, prJson(4, "open", {{"head", {{"ref", "fix"}}}}));
  auto noRepo = r.run({"pr", "merge", "4", "-R", "o/r", "--yes", "-d"});
  EXPECT_EQ(noRepo.err, "Error: failed to delete branch fix: PR head repository is missing\n");
  EXPECT_EQ(noRepo.exitCode, 1);

  r.http->respondJson("GET", prPath(4), 200, prJson(4, "open", {{"head", nullptr}}));
  auto noHead = r.run({"pr", "merge", "4", "-R", "o/r", "--yes", "-d"});
  EXPECT_EQ(noHead.err, "Error: failed to delete branch: PR head metadata is missing\n");
  // rfind with position 0 tests for a prefix. Finding nothing but GET requests proves that the
  // branch details are checked before the merge, so a PR is not left merged with a deletion that
  // could not work.
  for (const auto& t : trace(r)) EXPECT_EQ(t.rfind("GET ", 0), 0u) << t;

  auto unnamed = r.run({"pr", "merge", "4", "--yes"});  // the working copy is not used
  EXPECT_EQ(unnamed.err, "Error: no repository specified. Use -R owner/repo\n");
}

// Addresses the commands build themselves name the host they work against.
TEST(PrLinks, NameTheHostTheCommandsWorkAgainst) {
  CmdRunner r;
  // The login and QV_HOST have to name the same host, so that the stored account fits the one the
  // commands talk to.
  r.login("me", "tok", "code.example.org");
  r.env.set("QV_HOST", "code.example.org");
  r.setBaseRepo("o/r");
  // A 204 has no body, so the review link has to be put together from host, repository and number.
  r.http->respond("POST", prPath(6) + "/review", 204);
  auto reviewed = r.run({"pr", "review", "6", "-a", "--force", "--json"});
  ASSERT_EQ(reviewed.exitCode, 0) << reviewed.err;
  EXPECT_EQ(Json::parse(reviewed.out)["url"], "https://code.example.org/o/r/pulls/6");

  // These replies carry no html_url, which makes close build its own link. It uses merge_requests
  // in the path, where review uses pulls.
  r.http->respondJson("GET", prPath(6), 200, {{"number", 6}, {"title", "T"}, {"state", "open"}});
  r.http->respondJson("PATCH", prPath(6), 200, {{"number", 6}, {"title", "T"}, {"state", "closed"}});
  auto closed = r.run({"pr", "close", "6", "--yes", "--json"});
  ASSERT_EQ(closed.exitCode, 0) << closed.err;
  // Both the host and the path form are pinned here.
  EXPECT_EQ(Json::parse(closed.out)["url"], "https://code.example.org/o/r/merge_requests/6");
}

// Walks through the flag combinations: approval with a comment sends both, a forced approval drops
// the comment, and a comment alone creates no review.
TEST(PrReview, ActionsInOrderOfPrecedence) {
  CmdRunner r;
  prtest::prepare(r);
  const std::string review = prPath(6) + "/review";
  const std::string comments = prPath(6) + "/comments";
  r.http->respondJson("POST", comments, 201, {{"id", 11}, {"body", "LGTM"}});
  r.http->respond("POST", review, 204);
  auto approved = r.run({"pr", "review", "6", "--approve", "--comment", "LGTM"});
  ASSERT_EQ(approved.exitCode, 0) << approved.err;
  EXPECT_EQ(approved.out, "✓ approved PR #6\n  LGTM\n");
  // The comment goes first, so a failure to post it would come before the approval takes effect.
  EXPECT_EQ(trace(r), (std::vector<std::string>{"POST " + comments, "POST " + review}));
  EXPECT_EQ(r.http->requests()[1].body, "{}");

  r.http->respond("POST", review, 204);
  auto forced = r.run({"pr", "review", "6", "-a", "--force", "-c", "ignored", "--json"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  // Forcing sends a single request, and the text given with -c is neither posted nor shown in the
  // JSON.
  EXPECT_EQ(r.http->requests().back().body, R"({"force":true})");
  EXPECT_EQ(forced.out, "{\n  \"number\": 6,\n  \"action\": \"force_approved\",\n  \"owner\": \"o\",\n  \"repo\": \"r\",\n"
                        "  \"url\": \"https://quarvel.com/o/r/pulls/6\"\n}\n");

  // The id arrives as a floating-point number, yet the link must end in comment_12 and not
  // comment_12.0.
  r.http->respondJson("POST", comments, 201, {{"id", 12.0}, {"body", "Nice"}});
  auto commented = r.run({"pr", "review", "6", "--comment", "Nice", "--json"});
  ASSERT_EQ(commented.exitCode, 0) << commented.err;
  EXPECT_EQ(Json::parse(commented.out)["url"], "https://quarvel.com/o/r/pulls/6#comment_12");

  // Remembers the request count so that the end of the test can show that no refusal sent
  // anything.
  size_t sent = r.http->requests().size();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // An empty comment counts as no comment, so it ends in the "no review action" message. --request
  // is refused even with a comment beside it, instead of quietly posting the comment alone.
  const Case refusals[] = {
      {{"--force"}, "--force can only be used with --approve"},
      {{"--request", "--comment", "X"},
       "requesting changes is not supported by the current Quarvel API. Use --comment to leave review feedback"},
      {{"--comment", ""}, "no review action specified. Use --comment, --approve, or --force with --approve"},
      {{"-c", "a", "-F", "f"}, "--comment and --comment-file are mutually exclusive"},
  };
  for (const auto& c : refusals) {
    std::vector<std::string> args = {"pr", "review", "6"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, 2);
  }
  // A dash as the comment file reads standard input. Text made up only of whitespace is treated
  // like an empty comment, so nothing is posted.
  r.answerPrompt("  \n\t\n");
  r.io->setStdinTTY(false);
  auto blank = r.run({"pr", "review", "6", "--comment-file", "-"});
  EXPECT_EQ(blank.err, "Error: no review action specified. Use --comment, --approve, or --force with --approve\n");
  EXPECT_EQ(r.http->requests().size(), sent);
}

TEST(PrTest, TriggersOrForces) {
  CmdRunner r;
  prtest::prepare(r);
  // Two replies for the same path, one for each run below. The runs differ only in the body, where
  // force appears just when the flag is given.
  r.http->respond("POST", prPath(6) + "/test", 204);
  r.http->respond("POST", prPath(6) + "/test", 204);
  EXPECT_EQ(r.run({"pr", "test", "6", "-R", "o/r"}).out, "✓ Triggered tests for PR #6\n");
  EXPECT_EQ(r.run({"pr", "test", "6", "-R", "o/r", "--force"}).out, "✓ Forced test pass for PR #6\n");
  EXPECT_EQ(r.http->requests()[0].body, "{}");
  EXPECT_EQ(r.http->requests()[1].body, R"({"force":true})");
}

// Closing posts its comment before changing the state, while reopening changes the state first and
// comments last.
TEST(PrState, CloseCommentsFirstReopenAfterwards) {
  CmdRunner r;
  prtest::prepare(r);
  const std::string comments = prPath(2) + "/comments";
  r.http->respondJson("POST", comments, 201, {{"id", 1}});
  r.http->respondJson("GET", prPath(2), 200, prJson(2));
  // An empty html_url is treated like a missing one, so the link in the output is built locally.
  r.http->respondJson("PATCH", prPath(2), 200, prJson(2, "closed", {{"html_url", ""}}));
  auto closed = r.run({"pr", "close", "2", "-c", "Not needed", "--yes", "--json"});
  ASSERT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_EQ(trace(r).front(), "POST " + comments);
  // The comment is repeated in the JSON because one was given; the key order is part of the
  // expected text.
  EXPECT_EQ(closed.out, "{\n  \"number\": 2,\n  \"state\": \"closed\",\n  \"owner\": \"o\",\n  \"repo\": \"r\",\n"
                        "  \"url\": \"https://quarvel.com/o/r/merge_requests/2\",\n  \"comment\": \"Not needed\"\n}\n");

  r.http->respondJson("GET", prPath(2), 200, prJson(2, "closed"));
  r.http->respondJson("PATCH", prPath(2), 200, prJson(2, "open"));
  r.http->respondJson("POST", comments, 201, {{"id", 2}});
  // Three requests were already logged by the close, so the reopen is measured by the difference:
  // GET, PATCH and POST.
  size_t before = r.http->requests().size();
  auto reopened = r.run({"pr", "reopen", "2", "-c", "Again", "--yes"});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.err;
  EXPECT_EQ(reopened.out, "✓ Reopened PR #2 in o/r\n");
  EXPECT_EQ(trace(r).back(), "POST " + comments);
  EXPECT_EQ(r.http->requests().size() - before, 3u);

  r.answerPrompt("2\n");
  r.http->respondJson("GET", prPath(2), 200, prJson(2));
  r.http->respondJson("PATCH", prPath(2), 200, prJson(2, "closed"));
  // Without --yes the number has to be typed, and without -c no comment request is made. None is
  // queued here.
  auto prompted = r.run({"pr", "close", "2"});
  ASSERT_EQ(prompted.exitCode, 0) << prompted.err;
  EXPECT_EQ(prompted.err, "! This will close PR #2 in o/r\nType the PR number to confirm: ");
  EXPECT_EQ(prompted.out, "✗ Closed PR #2 in o/r\n");
}

TEST(PrReady, WipOrReadyWithTheDraftField) {
  CmdRunner r;
  prtest::prepare(r);
  auto both = r.run({"pr", "ready", "2", "--wip", "--ready"});
  EXPECT_EQ(both.err, "Error: cannot use both --wip and --ready\n");
  // The conflicting flags are caught before the PR is read.
  EXPECT_TRUE(r.http->requests().empty());

  r.http->respondJson("GET", prPath(2), 200, prJson(2));
  r.http->respondJson("PATCH", prPath(2), 200, prJson(2, "open", {{"draft", true}}));
  auto wip = r.run({"pr", "ready", "2", "--wip", "--yes"});
  ASSERT_EQ(wip.exitCode, 0) << wip.err;
  EXPECT_EQ(wip.out, "✓ Marked PR #2 as work-in-progress\n");
  // The body is form encoded with its keys in alphabetical order. The title was not given on the
  // command line; it comes from the fetched PR and is sent along, with its space written as a plus
  // sign.
  EXPECT_EQ(r.http->requests().back().body, "draft=true&title=PR+2");

  r.http->respondJson("GET", prPath(2), 200, prJson(2));
  r.http->respondJson("PATCH", prPath(2), 200, prJson(2, "open", {{"draft", false}}));
  // With neither --wip nor --ready, the command marks the PR as ready, hence draft=false.
  auto ready = r.run({"pr", "ready", "2", "--yes", "--json"});
  ASSERT_EQ(ready.exitCode, 0) << ready.err;
  EXPECT_EQ(r.http->requests().back().body, "draft=false&title=PR+2");
  EXPECT_EQ(Json::parse(ready.out)["draft"], false);
}

// Edit sends its PATCH without reading the PR first, so the form holds only what the flags
// supplied.
TEST(PrEdit, SendsOnlyWhatWasGiven) {
  CmdRunner r;
  prtest::prepare(r);
  testkit::TempDir dir;
  std::string file = dir.file("body.md");
  // The stream is a temporary that is closed at the end of this statement, so the text is on disk
  // before the command reads it.
  std::ofstream(file) << " kept as written \n";
  r.http->respondJson("PATCH", prPath(8), 200, prJson(8, "open", {{"title", "New"}}));
  auto res = r.run({"pr", "edit", "8", "-b", "dropped", "-F", file, "--draft", "True", "-l", "a,b", "-l", "c",
                    "--milestone", "0", "--close-related-issue", "true"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Updated PR #8: New\n  https://quarvel.com/o/r/pulls/8\n");
  // The file replaces -b and keeps its leading space and final newline, seen as the first plus and
  // %0A. Labels may be split by commas or by repeating the flag, and become one labels[] pair
  // apiece. A milestone of 0 is not sent.
  EXPECT_EQ(r.http->requests()[0].body,
            "body=+kept+as+written+%0A&close_related_issue=true&draft=false&"
            "labels%5B%5D=a&labels%5B%5D=b&labels%5B%5D=c");

  // A negative milestone counts as not given, so this run has no change to make and is refused as
  // a usage error.
  auto nothing = r.run({"pr", "edit", "8", "--milestone", "-1"});
  EXPECT_EQ(nothing.err, "Error: no changes specified. Use flags to specify what to edit\n");
  EXPECT_EQ(nothing.exitCode, 2);

  std::ofstream(dir.file("empty.md")).flush();
  // The reply has number 0 and no address. The printed number therefore comes from the command
  // line, and the link line is left out.
  r.http->respondJson("PATCH", prPath(8), 200, {{"number", 0}, {"title", "Same"}});
  auto empty = r.run({"pr", "edit", "8", "--body-file", dir.file("empty.md")});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.out, "✓ Updated PR #8: Same\n");
  // Naming a body file is enough to get past the "no changes" check, even though its empty text
  // adds no pair to the form.
  EXPECT_EQ(r.http->requests().back().body, "");
}

}  // namespace
}  // namespace qv
