// pr checkout and pr sync with the real git against repositories in a
// temporary directory, reached through their SSH addresses by a stand-in for
// ssh that runs git's far side here (relative paths start at the root).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/json_text.h"
#include "core/timestamp.h"
#include "git/git.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Under root_, work is the working copy and the current directory, origin.git and fork.git are
// bare repositories grown from the same first commit, and forkwork is the clone that pushes to the
// fork. A test queues the service's answers on r_, runs a pr command against real git, then
// inspects the repositories with out() and sha().
class PrRealGit : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    root_ = fs::canonical(tmp_.path()).string();
    // This has to come before the first git command, because child processes inherit the
    // environment. HOME and the GIT_CONFIG_ entries concern the machine's own settings, and an
    // inherited GIT_DIR or GIT_WORK_TREE would point git away from the directory it is run in.
    for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"HOME", root_.c_str()},
             {"GIT_CONFIG_NOSYSTEM", "1"},
             {"GIT_CONFIG_GLOBAL", "/dev/null"},
             {"GIT_CONFIG_COUNT", nullptr},
             {"GIT_ALLOW_PROTOCOL", nullptr},
             {"GIT_DIR", nullptr},
             {"GIT_WORK_TREE", nullptr},
             {"GIT_AUTHOR_NAME", "Tester"},
             {"GIT_AUTHOR_EMAIL", "tester@example.invalid"},
             {"GIT_COMMITTER_NAME", "Tester"},
             {"GIT_COMMITTER_EMAIL", "tester@example.invalid"}})
      env_.set(name, value);
    std::string parent = fs::path(root_).parent_path().string();
    env_.set("GIT_CEILING_DIRECTORIES", parent.c_str());
    // Runs the command git asks "ssh" to run on the far side, here.
    std::string ssh = root_ + "/fake-ssh";
    testkit::writeFile(ssh, "#!/bin/sh\nfor last; do :; done\ncd '" + root_ + "' && exec sh -c \"$last\"\n");
    ::chmod(ssh.c_str(), 0755);
    env_.set("GIT_SSH_COMMAND", ssh.c_str());
    // With the simple variant git passes just the host and the command, with no options, and does
    // not first probe the program with -G, a call whose last argument would be the host.
    env_.set("GIT_SSH_VARIANT", "simple");

    // origin has only main; the fork also has "fix".
    work_ = root_ + "/work";
    fs::create_directories(work_);
    git(work_, {"init", "-q", "-b", "main"});
    testkit::writeFile(work_ + "/README", "hello\n");
    git(work_, {"add", "README"});
    git(work_, {"commit", "-q", "-m", "first"});
    git(root_, {"clone", "-q", "--bare", work_, root_ + "/origin.git"});
    git(work_, {"remote", "add", "origin", root_ + "/origin.git"});
    git(root_, {"clone", "-q", "--bare", work_, root_ + "/fork.git"});
    git(root_, {"clone", "-q", root_ + "/fork.git", root_ + "/forkwork"});
    testkit::writeFile(root_ + "/forkwork/FIX", "fixed\n");
    git(root_ + "/forkwork", {"add", "FIX"});
    git(root_ + "/forkwork", {"commit", "-q", "-m", "fix"});
    git(root_ + "/forkwork", {"push", "-q", "origin", "HEAD:fix"});

    r_.login();
    r_.factory.gitRunner = [] { return std::make_shared<git::ProcessRunner>(); };
    fs::current_path(work_);
  }
  // The process has to leave work_ before tmp_ goes away with the fixture; the next SetUp also
  // reads the current directory.
  void TearDown() override { fs::current_path(oldCwd_); }

  // ASSERT_TRUE returns from this helper only: a failed command marks the test as failed, but the
  // caller carries on with its next line.
  void git(const std::string& dir, std::vector<std::string> args) {
    auto res = git_.runInDirWithEnv(dir, {}, args);
    ASSERT_TRUE(res.ok()) << res.error().message();
  }
  // A failure comes back as text starting with "error: ", so a comparison fails and shows git's
  // message. Output keeps its final newline, hence the one in expected branch names.
  std::string out(const std::string& dir, std::vector<std::string> args) {
    auto res = git_.output(args, dir);
    return res ? *res : "error: " + res.error().message();
  }
  std::string currentBranch() { return out(work_, {"branch", "--show-current"}); }
  void commit(const std::string& dir, const std::string& file, const std::string& text) {
    testkit::writeFile(dir + "/" + file, text);
    git(dir, {"add", file});
    git(dir, {"commit", "-q", "-m", "edit " + file});
  }
  void answerForkPr(const std::string& cloneUrl, const std::string& sha = {}) {
    Json head{{"ref", "fix"}, {"repo", {{"full_name", "me/r"}, {"http_url_to_repo", cloneUrl}}}};
    if (!sha.empty()) head["sha"] = sha;
    r_.http->respondJson("GET", "/api/v5/repos/o/r/pulls/7", 200, Json{{"id", 70}, {"number", 7}, {"head", head}});
  }
  std::string sha(const std::string& dir, const std::string& rev) {
    std::string id = out(dir, {"rev-parse", rev});
    if (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }

  testkit::TempDir tmp_;
  testkit::ScopedEnv env_;
  fs::path oldCwd_;
  std::string root_, work_;
  git::Git git_;
  testkit::CmdRunner r_;
};

// The fork is not a remote of the working copy, so its branch is fetched by address and shows up
// as FETCH_HEAD. --branch gives the local branch a name other than the fork's fix.
TEST_F(PrRealGit, ForkBranchComesOverSshWhenOriginLacksIt) {
  answerForkPr("git@quarvel.com:" + root_ + "/fork.git");
  auto res = r_.run({"pr", "checkout", "7", "-R", "o/r", "--branch", "pr-7"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Checked out PR #7 to branch pr-7\n");
  // git's own words reach the error stream: the fetch, then the switch.
  EXPECT_NE(res.err.find("fix        -> FETCH_HEAD"), std::string::npos) << res.err;
  EXPECT_NE(res.err.find("Switched to branch 'pr-7'"), std::string::npos) << res.err;
  EXPECT_EQ(currentBranch(), "pr-7\n");
  EXPECT_EQ(testkit::readFile(work_ + "/FIX"), "fixed\n");
}

// origin has a "fix" of its own: the fork's is the one checked out, and a
// second checkout moves the branch only forward, and only to the head.
TEST_F(PrRealGit, AForkBranchNamedLikeABaseBranchIsTheForksAndMovesOnlyForward) {
  git(work_, {"checkout", "-q", "-b", "fix"});
  commit(work_, "BASE", "not the pull request\n");
  git(work_, {"push", "-q", "origin", "fix"});
  git(work_, {"checkout", "-q", "main"});
  // The local branch goes, but the push left origin/fix in the working copy, so a bare git
  // checkout fix would pick up origin's commit. -D is needed since that commit is not merged into
  // main.
  git(work_, {"branch", "-q", "-D", "fix"});
  const std::string fork = "git@quarvel.com:" + root_ + "/fork.git";
  const std::string head = sha(root_ + "/fork.git", "fix");

  answerForkPr(fork, head);
  auto res = r_.run({"pr", "checkout", "7", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(currentBranch(), "fix\n");
  EXPECT_EQ(sha(work_, "HEAD"), head);
  EXPECT_FALSE(fs::exists(work_ + "/BASE"));

  // The fork moves on: checking out again on the branch fast-forwards it.
  commit(root_ + "/forkwork", "FIX", "fixed twice\n");
  git(root_ + "/forkwork", {"push", "-q", "origin", "HEAD:fix"});
  const std::string moved = sha(root_ + "/fork.git", "fix");
  answerForkPr(fork, moved);
  res = r_.run({"pr", "checkout", "7", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(sha(work_, "HEAD"), moved);
  EXPECT_EQ(testkit::readFile(work_ + "/FIX"), "fixed twice\n");

  // A commit of the reviewer's own is never thrown away.
  commit(work_, "MINE", "mine\n");
  const std::string mine = sha(work_, "HEAD");
  // Both sides now hold one commit of their own on top of the "fixed twice" one, so neither
  // contains the other and no fast-forward exists.
  commit(root_ + "/forkwork", "FIX", "fixed thrice\n");
  git(root_ + "/forkwork", {"push", "-q", "origin", "HEAD:fix"});
  answerForkPr(fork, sha(root_ + "/fork.git", "fix"));
  res = r_.run({"pr", "checkout", "7", "-R", "o/r"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_NE(res.err.find("Error: branch fix has commits that are not in the pull request"), std::string::npos) << res.err;
  EXPECT_EQ(sha(work_, "HEAD"), mine);

  // A head the fetch does not bring leaves every branch as it was.
  git(work_, {"checkout", "-q", "main"});
  // The answer names the fork's first fix commit while its branch is by now two commits further,
  // so what is fetched cannot equal the stated head.
  answerForkPr(fork, head);
  res = r_.run({"pr", "checkout", "7", "-R", "o/r", "--branch", "other"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_NE(res.err.find("Error: fetched branch does not match the pull request head (expected " + head + ", got "),
            std::string::npos)
      << res.err;
  EXPECT_EQ(currentBranch(), "main\n");
  EXPECT_EQ(out(work_, {"branch", "--list", "other"}), "");
}

TEST_F(PrRealGit, ForkFetchUsesNoProtocolButHttpsAndSsh) {
  // An https address a configuration rewrites to a local path is refused by git
  // itself: the rewritten transport is "file".
  env_.set("GIT_CONFIG_COUNT", "1");
  // Git replaces the https address with the part of the key between "url." and ".insteadOf", the
  // fork's local path. That repository does have fix, so nothing but the protocol limit stops the
  // fetch.
  std::string key = "url." + root_ + "/fork.git.insteadOf";
  env_.set("GIT_CONFIG_KEY_0", key.c_str());
  env_.set("GIT_CONFIG_VALUE_0", "https://quarvel.com/me/r.git");
  answerForkPr("https://quarvel.com/me/r.git");
  auto res = r_.run({"pr", "checkout", "7", "-R", "o/r"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_NE(res.err.find("transport 'file' not allowed"), std::string::npos) << res.err;
  EXPECT_EQ(res.err.substr(res.err.find("Error:")), "Error: failed to fetch branch: exit status 128\n");
  EXPECT_EQ(currentBranch(), "main\n");
}

TEST_F(PrRealGit, SyncPicksIntoAThrowAwayCloneAndPushesTheBranch) {
  fs::create_directories(root_ + "/t");
  fs::create_directories(root_ + "/s");
  git(root_, {"clone", "-q", "--bare", work_, root_ + "/t/dst.git"});
  git(root_, {"clone", "-q", work_, root_ + "/srcwork"});
  git(root_ + "/srcwork", {"checkout", "-q", "-b", "feature"});
  commit(root_ + "/srcwork", "A", "a\n");
  commit(root_ + "/srcwork", "README", "hello\nmore\n");
  git(root_, {"clone", "-q", "--bare", root_ + "/srcwork", root_ + "/s/src.git"});
  std::string first = out(root_ + "/srcwork", {"rev-parse", "HEAD~1"});
  std::string second = out(root_ + "/srcwork", {"rev-parse", "HEAD"});
  first.pop_back();
  second.pop_back();

  testkit::TempDir tmp;
  env_.set("TMPDIR", tmp.path().c_str());
  // Noon UTC on 2026-03-05 gives the 20260305 at the end of the branch name, and stays on that
  // date in zones from UTC-12 to just short of UTC+12.
  r_.factory.now = [] { return Timestamp::fromUnix(daysFromCivil(2026, 3, 5) * 86400 + 12 * 3600); };
  auto answerReads = [&] {
    r_.http->respondJson("GET", "/api/v5/repos/s/src/pulls/12", 200,
                         Json{{"id", 1}, {"number", 12}, {"title", "Feature"}, {"html_url", "https://quarvel.com/s/src/pulls/12"}});
    r_.http->respondJson("GET", "/api/v5/repos/s/src/pulls/12/commits?page=1&per_page=100", 200,
                         Json::array({{{"sha", first}, {"message", "edit A"}}, {{"sha", second}, {"message", "edit README"}}}));
    r_.http->respondJson("GET", "/api/v5/repos/t/dst", 200, Json{{"default_branch", "main"}});
  };

  // The target's main changed README since: the second pick conflicts, nothing is pushed.
  commit(work_, "README", "hello\nother\n");
  // Pushed by path, since origin of the working copy is origin.git. Target and source now each add
  // a different second line to README, while file A exists only in the source: the first pick
  // applies, the second conflicts.
  git(work_, {"push", "-q", root_ + "/t/dst.git", "main"});
  answerReads();
  auto conflict = r_.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst", "--yes"});
  EXPECT_EQ(conflict.exitCode, 5) << conflict.err;
  EXPECT_EQ(conflict.out, "Nothing pushed to t/dst (branch: sync/pr-s-src-12-20260305)\nCommits picked before conflict: 1\n");
  EXPECT_TRUE(out(root_ + "/t/dst.git", {"branch", "--list"}).find("sync/") == std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  // Once main is back where the source started, both apply and the branch is pushed.
  git(root_ + "/t/dst.git", {"update-ref", "refs/heads/main", "main~1"});
  answerReads();
  r_.http->respondJson("POST", "/api/v5/repos/t/dst/pulls", 201, Json{{"id", 5}, {"number", 5}, {"body", "x"}});
  auto res = r_.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst", "--yes"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "✓ Synced PR s/src#12 to t/dst\n  Branch: sync/pr-s-src-12-20260305\n  Commits: 2\n"
            "  PR #5: https://quarvel.com/t/dst/merge_requests/5\n");
  // The -x lines end up in the commit body, hence %b. The log lists the newest commit first, so
  // the later pick has the smaller position below.
  std::string log = out(root_ + "/t/dst.git", {"log", "--format=%s%n%b", "sync/pr-s-src-12-20260305"});
  EXPECT_NE(log.find("(cherry picked from commit " + first + ")"), std::string::npos) << log;
  EXPECT_NE(log.find("(cherry picked from commit " + second + ")"), std::string::npos) << log;
  EXPECT_LT(log.find("edit README"), log.find("edit A"));  // picked in the listed order
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace qv
