// The life of a pull request, told with the built qv, the real git and the
// local test service, whose repositories are bare git repositories.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kPrToken = "qvt_dana_5c1e07b2";

class PrStoryTest : public ::testing::Test {
 protected:
  // Only the first user logs in; the second exists to own forks and open pull requests from them.
  // The two commits on shuttle matter to later counts: the first writes the lines one and two, the
  // second turns them into one, 2 and three.
  PrStoryTest() {
    s.service().addUser("dana", kPrToken, "Dana");
    s.service().addUser("erik", "qvt_erik_77aa", "Erik");
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "dana", "name": "loom", "git": true}],
      "labels": [{"repo": "dana/loom", "name": "ui"}],
      "branches": [{"repo": "dana/loom", "name": "shuttle", "commits": [
        {"message": "Add shuttle", "files": {"shuttle.txt": "one\ntwo\n"}},
        {"message": "Speed up shuttle", "files": {"shuttle.txt": "one\n2\nthree\n", "README": null}}]}]})")));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kPrToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    s.service().clearRequests();
  }

  QvSession s;
};

TEST_F(PrStoryTest, FromTheCurrentBranchToTheMerge) {
  // A branch made and pushed in a working copy, then proposed from there.
  std::string wc = s.workingCopy("dana/loom");
  s.git(wc, {"checkout", "--quiet", "-b", "warp"});
  std::ofstream(wc + "/warp.txt") << "warp\n";
  s.git(wc, {"add", "warp.txt"});
  // The subject should become the title and the paragraph after the blank line the body, with no
  // carriage return from these line ends left in either.
  s.git(wc, {"commit", "--quiet", "-m", "Add warp\r\n\r\nThe warp holds the weft."});
  s.git(wc, {"push", "--quiet", "origin", "warp"});
  s.cwd = wc;
  // Neither head nor base is named: the head has to come from the branch checked out in s.cwd, and
  // the base turns out to be main.
  RunResult made = s.ok({"pr", "create", "-R", "dana/loom", "--fill"});
  EXPECT_EQ(made.out, "✓ Created PR #1 in dana/loom\n  https://quarvel.com/dana/loom/pulls/1\n");
  Json first = s.json({"pr", "view", "1", "-R", "dana/loom", "--json"});
  EXPECT_EQ(first["title"], "Add warp");
  EXPECT_EQ(first["body"], "The warp holds the weft.");
  EXPECT_EQ(first["head"]["ref"], "warp");
  EXPECT_EQ(first["base"]["ref"], "main");

  // Every body source.
  s.cwd.clear();
  // With the head named by -H no working copy is needed. The hyphen makes standard input the body,
  // and the spaces and line end around the text are trimmed.
  s.ok({"pr", "create", "-R", "dana/loom", "-t", "Shuttle", "-H", "shuttle", "--body-file", "-", "--draft"},
     "  From standard input  \n");
  EXPECT_EQ(s.json({"pr", "view", "2", "-R", "dana/loom", "--json"})["body"], "From standard input");

  // The list in each layout; the commit filter reads the real commits.
  RunResult simple = s.ok({"pr", "list", "-R", "dana/loom"});
  EXPECT_NE(simple.out.find("Shuttle"), std::string::npos) << simple.out;
  EXPECT_NE(simple.out.find("Add warp"), std::string::npos) << simple.out;
  RunResult table = s.ok({"pr", "list", "-R", "dana/loom", "--format", "table"});
  // There are two pull requests, so three line ends leave exactly one line besides a row for each.
  EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 3) << table.out;
  // The filter ignores case and looks at commits, not titles: SPEED UP matches the second commit
  // on shuttle, while that pull request is titled just Shuttle.
  Json speedy = s.json({"pr", "list", "-R", "dana/loom", "--commit-message", "SPEED UP", "--json"});
  ASSERT_EQ(speedy.size(), 1u);
  EXPECT_EQ(speedy[0]["number"], 2);

  // View and diff come from the real changes between the branches.
  RunResult view = s.ok({"pr", "view", "2", "-R", "dana/loom"});
  EXPECT_NE(view.out.find("  State: open (draft)\n"), std::string::npos) << view.out;
  EXPECT_NE(view.out.find("  Branch: shuttle -> main\n"), std::string::npos) << view.out;
  // Both commits on shuttle count, since main has neither.
  EXPECT_NE(view.out.find("  Commits: 2"), std::string::npos) << view.out;
  RunResult diff = s.ok({"pr", "diff", "2", "-R", "dana/loom"});
  EXPECT_NE(diff.out.find("diff --git a/shuttle.txt b/shuttle.txt\n"), std::string::npos) << diff.out;
  // The line three arrives with the second commit, so the diff has to reach the tip of the branch.
  EXPECT_NE(diff.out.find("+three\n"), std::string::npos) << diff.out;

  // Conversation: a comment, an inline one, a reply, a review and the tests.
  s.ok({"pr", "comment", "2", "-R", "dana/loom", "-b", "Nice"});
  s.ok({"pr", "comment", "2", "-R", "dana/loom", "-b", "Why 2?", "--path", "shuttle.txt", "--position", "2"});
  Json comments = s.json({"pr", "comments", "2", "-R", "dana/loom", "--json"});
  ASSERT_EQ(comments.size(), 2u);
  // Comments come back in the order they were made, so index 1 is the inline one, whose discussion
  // the reply joins.
  std::string discussion = comments[1]["discussion_id"];
  RunResult replied = s.ok({"pr", "reply", "2", "-R", "dana/loom", "--discussion", discussion, "--body", "Typo"});
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix check; more output may follow the line.
  EXPECT_EQ(replied.out.rfind("✓ Replied to discussion " + discussion + "\n", 0), 0u) << replied.out;
  RunResult listed = s.ok({"pr", "comments", "2", "-R", "dana/loom"});
  EXPECT_NE(listed.out.find("   File: shuttle.txt (position 2)\n"), std::string::npos) << listed.out;
  EXPECT_EQ(s.ok({"pr", "review", "2", "-R", "dana/loom", "--approve"}).out, "✓ approved PR #2\n");
  EXPECT_EQ(s.ok({"pr", "test", "2", "-R", "dana/loom"}).out, "✓ Triggered tests for PR #2\n");

  // Ready for review, an edit, and close and reopen confirmed in a terminal.
  EXPECT_EQ(s.ok({"pr", "ready", "2", "-R", "dana/loom", "--yes"}).out, "✓ Marked PR #2 as ready for review\n");
  s.ok({"pr", "edit", "2", "-R", "dana/loom", "-t", "Faster shuttle", "-l", "ui"});
  Json edited = s.json({"pr", "view", "2", "-R", "dana/loom", "--json"});
  EXPECT_EQ(edited["title"], "Faster shuttle");
  // The pull request was created with --draft, so false here shows that the ready command changed
  // the stored state and the edit did not bring it back.
  EXPECT_EQ(edited["draft"], false);
  RunResult closed = s.runPty({"pr", "close", "2", "-R", "dana/loom"}, {{"Type the PR number to confirm: ", "2\n"}});
  EXPECT_EQ(closed.exitCode, 0) << closed.out;
  EXPECT_NE(closed.out.find("Closed PR #2 in dana/loom"), std::string::npos) << closed.out;
  RunResult reopened = s.runPty({"pr", "reopen", "2", "-R", "dana/loom"}, {{"Type the PR number to confirm: ", "2\n"}});
  EXPECT_EQ(reopened.exitCode, 0) << reopened.out;

  // The merge really merges, and the head branch goes.
  std::string before = s.service().branchSha("dana/loom", "main");
  RunResult merged = s.ok({"pr", "merge", "2", "-R", "dana/loom", "--yes", "--delete-branch"});
  EXPECT_EQ(merged.out, "✓ Merged PR #2\n  Deleted branch shuttle\n");
  EXPECT_NE(s.service().branchSha("dana/loom", "main"), before);
  // An empty string is the answer for a branch that does not exist.
  EXPECT_EQ(s.service().branchSha("dana/loom", "shuttle"), "");
  // Reads the file from main in the bare repository: the text of the second commit there shows
  // that the contents were merged and not only the state changed.
  std::string tree = s.git(s.service().gitDir("dana/loom"), {"show", "main:shuttle.txt"});
  EXPECT_EQ(tree, "one\n2\nthree\n");
}

TEST_F(PrStoryTest, RefusalsTouchNothing) {
  // The same command is run twice in this test. Now number 1 does not exist and the result is 3;
  // once it has been created, the missing confirmation gives 2.
  RunResult piped = s.run({"pr", "merge", "1", "-R", "dana/loom"});
  EXPECT_EQ(piped.exitCode, 3) << piped.err;  // no such pull request: found before any prompt
  s.ok({"pr", "create", "-R", "dana/loom", "-t", "Shuttle", "-H", "shuttle"});
  RunResult unconfirmed = s.run({"pr", "merge", "1", "-R", "dana/loom"});
  EXPECT_EQ(unconfirmed.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(unconfirmed.exitCode, 2);
  // The refusal must come before the merge request is sent, not as an answer to it.
  EXPECT_TRUE(s.service().requests("PUT", "/api/v5/repos/dana/loom/pulls/1/merge").empty());
  // The prompt wants 1, so 7 counts as a refusal with the same exit code as having no terminal,
  // and the pull request stays open.
  RunResult wrong = s.runPty({"pr", "close", "1", "-R", "dana/loom"}, {{"Type the PR number to confirm: ", "7\n"}});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.out.find("confirmation did not match expected value"), std::string::npos) << wrong.out;
  EXPECT_EQ(s.json({"pr", "view", "1", "-R", "dana/loom", "--json"})["state"], "open");
}


TEST_F(PrStoryTest, CheckoutOfASameRepositoryAndOfAForkPullRequest) {
  // Pull requests are numbered in the order given: 1 from the base repository itself, 2 from the
  // fork's heddle, and 3 from the fork's shuttle, whose name also exists in the base.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({
    "repos": [{"owner": "erik", "name": "loom", "fork_of": "dana/loom"}],
    "branches": [{"repo": "erik/loom", "name": "heddle", "commits": [{"message": "Add heddle", "files": {"heddle.txt": "h\n"}}]},
                 {"repo": "erik/loom", "name": "shuttle", "commits": [{"message": "Erik's shuttle", "files": {"shuttle.txt": "erik\n"}}]}],
    "pulls": [{"repo": "dana/loom", "title": "Shuttle", "head": "shuttle", "base": "main"},
              {"repo": "dana/loom", "title": "Heddle", "head": "heddle", "base": "main", "fork": "erik/loom", "user": "erik"},
              {"repo": "dana/loom", "title": "Erik's shuttle", "head": "shuttle", "base": "main", "fork": "erik/loom", "user": "erik"}]})")));
  std::string wc = s.workingCopy("dana/loom");
  s.cwd = wc;
  // git reaches the service over its own HTTPS, so the fork's address passes the https-only rule.
  Env git = s.gitEnv(GitHttps::Served);
  RunResult same = s.run({"pr", "checkout", "1", "-R", "dana/loom"}, {}, git);
  ASSERT_EQ(same.exitCode, 0) << same.err;
  // Compares only from the last check mark on, so whatever is printed before the final line does
  // not matter.
  EXPECT_EQ(same.out.substr(same.out.rfind("✓")), "✓ Checked out PR #1 to branch shuttle\n");
  // Without --branch the local branch takes the name of the head.
  EXPECT_EQ(s.git(wc, {"branch", "--show-current"}), "shuttle\n");
  EXPECT_EQ(s.git(wc, {"rev-parse", "HEAD"}), s.service().branchSha("dana/loom", "shuttle") + "\n");

  RunResult fork = s.run({"pr", "checkout", "2", "-R", "dana/loom", "--branch", "erik-heddle"}, {}, git);
  ASSERT_EQ(fork.exitCode, 0) << fork.err;
  EXPECT_EQ(s.git(wc, {"branch", "--show-current"}), "erik-heddle\n");
  // The local name comes from --branch, while the commit is still the tip of the fork's heddle.
  EXPECT_EQ(s.git(wc, {"rev-parse", "HEAD"}), s.service().branchSha("erik/loom", "heddle") + "\n");

  // The base repository has a branch of the same name: the fork's is the one reviewed.
  const std::string erikShuttle = s.service().branchSha("erik/loom", "shuttle");
  // A precondition of the checks below: if both branches named shuttle had the same tip, checking
  // out the wrong one would go unnoticed.
  ASSERT_NE(erikShuttle, s.service().branchSha("dana/loom", "shuttle"));
  ASSERT_EQ(s.json({"pr", "view", "3", "-R", "dana/loom", "--json"})["head"]["sha"], erikShuttle);
  RunResult named = s.run({"pr", "checkout", "3", "-R", "dana/loom", "--branch", "erik-shuttle"}, {}, git);
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(s.git(wc, {"rev-parse", "HEAD"}), erikShuttle + "\n");
  EXPECT_EQ(s.git(wc, {"show", "HEAD:shuttle.txt"}), "erik\n");
  // Both fork branches track the fork through the one remote made for it.
  EXPECT_EQ(s.git(wc, {"remote"}), "erik\norigin\n");
  EXPECT_EQ(s.git(wc, {"config", "branch.erik-shuttle.remote"}), "erik\n");
  EXPECT_EQ(s.git(wc, {"config", "branch.shuttle.remote"}), "origin\n");

  // A name with a leading hyphen could be read by git as an option. It is turned down as a usage
  // error, and the working copy stays on the branch of the previous checkout.
  RunResult refused = s.run({"pr", "checkout", "1", "-R", "dana/loom", "--branch", "-x"}, {}, git);
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_EQ(s.git(wc, {"branch", "--show-current"}), "erik-shuttle\n");
}

// A reviewer with only `qv auth login` and `qv auth setup-git` checks out a
// pull request from a private fork, adds a commit and pushes it back there.
TEST_F(PrStoryTest, ACheckedOutForkBranchPullsFromAndPushesToTheFork) {
  // The fork is private, so git needs credentials even to fetch from it.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({
    "repos": [{"owner": "erik", "name": "loom", "fork_of": "dana/loom", "private": true}],
    "branches": [{"repo": "erik/loom", "name": "heddle", "commits": [{"message": "Add heddle", "files": {"heddle.txt": "h\n"}}]}],
    "pulls": [{"repo": "dana/loom", "title": "Heddle", "head": "heddle", "base": "main", "fork": "erik/loom", "user": "erik"}]})")));
  // Has to run before the checkout, as it is what lets git authenticate without asking.
  s.ok({"auth", "setup-git"});
  std::string wc = s.workingCopy("dana/loom");
  s.cwd = wc;
  Env git = s.gitEnv(GitHttps::Served);
  // Makes git fail rather than ask for a user name or password, so a missing credential shows as
  // an error and not as a hanging test.
  git["GIT_TERMINAL_PROMPT"] = "0";
  RunResult co = s.run({"pr", "checkout", "1", "-R", "dana/loom"}, {}, git);
  ASSERT_EQ(co.exitCode, 0) << co.err;
  // The stored address is the plain one, with no token written into the repository's
  // configuration.
  EXPECT_EQ(s.git(wc, {"config", "remote.erik.url"}), "https://quarvel.com/erik/loom.git\n");
  // This name resolves only when the branch has tracking set up, and the next check needs the
  // fetched remote branch to be present as well.
  EXPECT_EQ(s.git(wc, {"rev-parse", "--abbrev-ref", "@{upstream}"}), "erik/heddle\n");
  EXPECT_EQ(s.git(wc, {"rev-parse", "@{upstream}"}), s.service().branchSha("erik/loom", "heddle") + "\n");

  std::ofstream(wc + "/heddle.txt") << "h\nreviewed\n";
  s.git(wc, {"commit", "--quiet", "-am", "Review heddle"});
  // A push without remote or branch goes where the checkout's tracking setup points, which has to
  // be the fork.
  RunResult pushed = s.gitRun(wc, {"push", "--quiet"}, GitHttps::Served);
  ASSERT_EQ(pushed.exitCode, 0) << pushed.err;
  EXPECT_EQ(s.service().branchSha("erik/loom", "heddle") + "\n", s.git(wc, {"rev-parse", "HEAD"}));
  // The base repository must not gain a branch of that name from the push.
  EXPECT_EQ(s.service().branchSha("dana/loom", "heddle"), "");

  // The fork moves on: a plain pull brings it.
  auto moved = s.service().addCommits("erik/loom", "heddle", {{"Tighten heddle", {{"heddle.txt", "H\n"}}, {}}});
  ASSERT_TRUE(moved);
  // Works with --ff-only because the local commit was pushed above: the fork's new tip is a direct
  // descendant of the local one.
  RunResult pulled = s.gitRun(wc, {"pull", "--quiet", "--ff-only"}, GitHttps::Served);
  ASSERT_EQ(pulled.exitCode, 0) << pulled.err;
  EXPECT_EQ(s.git(wc, {"rev-parse", "HEAD"}), *moved + "\n");
}

TEST_F(PrStoryTest, SyncCherryPicksIntoAnotherRepositoryOrStopsAtAConflict) {
  // The repository weave can take both commits. In knot, main already has its own shuttle.txt, so
  // the first commit, which adds that file, cannot be applied.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({
    "repos": [{"owner": "dana", "name": "weave", "git": true}, {"owner": "dana", "name": "knot", "git": true}],
    "branches": [{"repo": "dana/knot", "name": "main", "commits": [{"message": "Own shuttle", "files": {"shuttle.txt": "mine\n"}}]}],
    "pulls": [{"repo": "dana/loom", "title": "Shuttle", "body": "Fast", "head": "shuttle", "base": "main"}]})")));
  // The service's SSH addresses lead to its bare repositories.
  Env git = s.gitEnv();
  RunResult synced = s.run({"pr", "sync", "--source-pr", "dana/loom#1", "--target-repo", "dana/weave", "--yes", "--json"},
                           {}, git);
  ASSERT_EQ(synced.exitCode, 0) << synced.err;
  Json result = Json::parse(synced.out);
  EXPECT_EQ(result["commits_synced"], 2);
  // Numbers are counted per repository, so this is the first pull request in weave and not the
  // source's number.
  EXPECT_EQ(result["pr_number"], 1);
  std::string branch = result["sync_branch"];
  // The name is built from the source owner, repository and number; the eight digits at the end
  // are matched by shape only, so the test is not tied to one value.
  EXPECT_TRUE(std::regex_match(branch, std::regex("sync/pr-dana-loom-1-\\d{8}"))) << branch;
  std::string log = s.git(s.service().gitDir("dana/weave"), {"log", "--format=%s", branch});
  // The log shows the newest first, so the picks went on in their original order: Add shuttle,
  // then Speed up shuttle.
  EXPECT_EQ(log, "Speed up shuttle\nAdd shuttle\nInitial commit\n");
  Json made = s.json({"pr", "view", "1", "-R", "dana/weave", "--json"});
  EXPECT_EQ(made["title"], "[sync] Shuttle");
  EXPECT_EQ(made["head"]["ref"], branch);

  // Gives the source as a web address, the other accepted form besides owner/name#number.
  RunResult conflict = s.run({"pr", "sync", "--source-pr", "https://quarvel.com/dana/loom/pulls/1", "--target-repo",
                              "dana/knot", "--yes"}, {}, git);
  EXPECT_EQ(conflict.exitCode, 5) << conflict.err;
  EXPECT_NE(conflict.err.find("cherry-pick conflict on commit "), std::string::npos) << conflict.err;
  // Zero picked, because the very first commit conflicts. The branch name is the one from the sync
  // into weave: the target repository plays no part in it.
  EXPECT_EQ(conflict.out, "Nothing pushed to dana/knot (branch: " + branch + ")\nCommits picked before conflict: 0\n");
  // A conflict must leave no trace on the target: neither a pushed branch nor a pull request.
  EXPECT_EQ(s.service().branchSha("dana/knot", branch), "");
  EXPECT_TRUE(s.service().requests("POST", "/api/v5/repos/dana/knot/pulls").empty());
}

TEST_F(PrStoryTest, ARerunOverASyncBranchHoldingSomeoneElsesCommitLeavesIt) {
  ASSERT_TRUE(s.service().seed(Json::parse(R"({
    "repos": [{"owner": "dana", "name": "weave", "git": true}],
    "pulls": [{"repo": "dana/loom", "title": "Shuttle", "head": "shuttle", "base": "main"}]})")));
  Env git = s.gitEnv();
  // Kept in one place because both runs must be identical for the second to meet the branch of the
  // first.
  const std::vector<std::string> sync = {"pr", "sync", "--source-pr", "dana/loom#1", "--target-repo", "dana/weave",
                                         "--yes", "--json"};
  RunResult first = s.run(sync, {}, git);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::string branch = Json::parse(first.out)["sync_branch"];

  // Erik adds his fix to the sync branch.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"branches": [{"repo": "dana/weave", "name": ")" + branch + R"(",
    "commits": [{"message": "Erik's fix", "author": "erik", "files": {"fix.txt": "fix\n"}}]}]})")));
  // Read after the foreign commit has landed, so an equal tip at the end shows that the rerun did
  // not overwrite it.
  std::string erikTip = s.service().branchSha("dana/weave", branch);

  RunResult again = s.run(sync, {}, git);
  EXPECT_EQ(again.exitCode, 1) << again.err;
  EXPECT_EQ(again.err, "Error: branch " + branch +
                           " already exists on dana/weave with commits this sync did not make; delete it or choose "
                           "another branch\n");
  // Even with --json a failed run leaves standard output empty, so a script has no partial result
  // to parse.
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(s.service().branchSha("dana/weave", branch), erikTip);
  EXPECT_EQ(s.git(s.service().gitDir("dana/weave"), {"log", "-1", "--format=%s", branch}), "Erik's fix\n");
  // The one request counted is that of the first run; the record is not cleared in between.
  EXPECT_EQ(s.service().requests("POST", "/api/v5/repos/dana/weave/pulls").size(), 1u);
}

}  // namespace
}  // namespace qv::e2e
