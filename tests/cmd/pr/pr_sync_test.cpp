/*
 * Runs pr sync with scripted git and service answers and checks the commands, requests, exit codes
 * and text that result; the last tests call the parser of pull request references directly. The
 * shared fixture answers the service's reads, can stub git up to the remote tip, and points TMPDIR
 * at an empty directory. The command reads the pull request, its commits and the target, clones,
 * looks up and picks the commits, asks for confirmation unless --yes is given, pushes, and creates
 * the pull request last. Tests that break a step check that the later ones did not run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cmd/pr/sync.h"
#include "core/json_text.h"
#include "core/timestamp.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testkit::CmdRunner;

const std::string kSourcePr = "/api/v5/repos/s/src/pulls/12";
const std::string kCommits = kSourcePr + "/commits?page=1&per_page=100";
const std::string kTarget = "/api/v5/repos/t/dst";
const std::string kBranch = "sync/pr-s-src-12-20260305";
// The star stands for the clone's directory, whose name is not known in advance; tests read it
// from the recorded clone call.
const std::string kClone = "clone --end-of-options git@quarvel.com:t/dst.git *";
// With no matching ref git prints nothing and still succeeds, so an empty answer means the clone
// knows no sync branch on the target; otherwise the answer is the commit id of that branch's tip.
const std::string kRemoteTip = "for-each-ref --format=%(objectname) --end-of-options refs/remotes/origin/" + kBranch;
const std::string kPush = "push -u --end-of-options origin " + kBranch;

// A single digit for i gives 40 characters, the length of a SHA-1 id. The ids differ only at the
// end, so sha(3) shortened to eight digits reads aaaaaaaa, just as sha(1) does.
std::string sha(int i) { return std::string(39, 'a') + std::to_string(i); }

Json commitsJson(int n) {
  Json list = Json::array();
  for (int i = 1; i <= n; ++i) list.push_back({{"sha", sha(i)}, {"message", "change " + std::to_string(i)}});
  return list;
}

// A signed-in runner on 2026-03-05 whose temporary directory is a fresh one,
// answering the three reads every sync starts with.
struct PrSyncFixture {
  CmdRunner r;
  testkit::TempDir tmp;
  // Has to follow tmp, whose path it uses while being constructed; it is also destroyed before
  // tmp.
  testkit::ScopedEnv env{"TMPDIR", tmp.path().c_str()};

  explicit PrSyncFixture(Json commits, Json target = {{"full_name", "t/dst"}, {"default_branch", "develop"}}) {
    r.login();
    r.factory.now = [] { return Timestamp::fromUnix(daysFromCivil(2026, 3, 5) * 86400 + 12 * 3600); };
    r.http->respondJson("GET", kSourcePr, 200,
                        {{"id", 1},
                         {"number", 12},
                         {"title", "Fix login"},
                         {"body", "Body text"},
                         {"html_url", "https://quarvel.com/s/src/merge_requests/12"}});
    r.http->respondJson("GET", kCommits, 200, commits);
    r.http->respondJson("GET", kTarget, 200, target);
  }
  // git up to and including the cherry-picks answers success, and the
  // target has no sync branch yet.
  void stubUpToPicks(int commits, const std::string& base = "develop") {
    // These are answers by command, not a script: a commit's lookup and pick are stubbed side by
    // side, while the command looks up the whole list before the first pick.
    r.git->stub(kClone, "Cloning into '...'\n");
    r.git->stub("checkout -B " + kBranch + " origin/" + base + " --", "");
    r.git->stub("remote add --end-of-options source git@quarvel.com:s/src.git", "");
    r.git->stub("fetch --end-of-options source", "");
    for (int i = 1; i <= commits; ++i) {
      r.git->stub("cat-file -e --end-of-options " + sha(i) + "^{commit}", "");
      r.git->stub("cherry-pick -x --end-of-options " + sha(i), "");
    }
    // A later stub for the same command takes over from these; tests use that to give the remote
    // branch a tip or to make a lookup fail.
    r.git->stub(kRemoteTip, "");
  }
  // A terminal that would answer the confirmation with `answer`.
  void terminalAnswering(const std::string& answer) {
    // The assignment replaces the stream object, so the factory, which is handed a plain pointer,
    // has to be pointed at the new one as well.
    r.io = IOStreams::test(answer);
    r.io->setStdinTTY(true);
    r.io->setPromptDisabled(false);
    r.factory.io = r.io.get();
  }
  // The clone's directory: made under TMPDIR, used by every later command, gone now.
  void expectWorkDirRemoved() const {
    // The clone is the first call and its last argument is the directory, so an empty list has to
    // stop the helper before index 0 is read.
    ASSERT_FALSE(r.git->calls().empty());
    std::string dir = r.git->calls()[0].args.back();
    EXPECT_TRUE(dir.starts_with(tmp.path() + "/qv-pr-sync-")) << dir;
    for (size_t i = 1; i < r.git->calls().size(); ++i) EXPECT_EQ(r.git->calls()[i].dir, dir);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
  }
};

TEST(PrSync, PicksPushesAndOpensThePullRequest) {
  PrSyncFixture f(commitsJson(2));
  f.stubUpToPicks(2);
  f.r.git->stub(kPush, "");
  f.r.http->respondJson("POST", "/api/v5/repos/t/dst/pulls", 201,
                        {{"id", 9}, {"number", 3}, {"body", "x"}, {"html_url", "https://quarvel.com/t/dst/pulls/3"}});
  auto res = f.r.run({"pr", "sync", "--source-pr", " s/src.git#12 ", "--target-repo", "t/dst", "--yes"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Synced PR s/src#12 to t/dst\n  Branch: " + kBranch +
                         "\n  Commits: 2\n  PR #3: https://quarvel.com/t/dst/pulls/3\n");
  EXPECT_EQ(res.err, "");
  std::string dir = f.r.git->calls().at(0).args.back();
  // The whole list is compared, so an additional, absent or reordered command fails. The remote
  // tip is read after the last pick, right before the push.
  EXPECT_EQ(f.r.git->commands(), (std::vector<std::string>{
                                     "clone --end-of-options git@quarvel.com:t/dst.git " + dir,
                                     "checkout -B " + kBranch + " origin/develop --",
                                     "remote add --end-of-options source git@quarvel.com:s/src.git",
                                     "fetch --end-of-options source",
                                     "cat-file -e --end-of-options " + sha(1) + "^{commit}",
                                     "cat-file -e --end-of-options " + sha(2) + "^{commit}",
                                     "cherry-pick -x --end-of-options " + sha(1),
                                     "cherry-pick -x --end-of-options " + sha(2),
                                     kRemoteTip,
                                     kPush,
                                 }));
  for (const auto& c : f.r.git->calls()) {
    // The remote tip is read from standard output alone.
    EXPECT_EQ(c.mode, c.args[0] == "for-each-ref" ? git::OutputMode::Stdout : git::OutputMode::Combined);
    EXPECT_TRUE(c.extraEnv.empty());
  }
  f.expectWorkDirRemoved();
  const auto& post = f.r.http->requests().back();
  EXPECT_EQ(post.method, "POST");
  // Form encoding with the keys in alphabetical order: plus is a space, %0A a newline. Decoded,
  // the body is the source's text, three dashes, then a sentence linking s/src#12 to the source's
  // html_url; the title is the source's with [sync] in front.
  EXPECT_EQ(post.body,
            "base=develop&body=Body+text%0A%0A---%0A%0ASynced+from+%5Bs%2Fsrc%2312%5D%28https%3A%2F%2Fquarvel.com%2Fs%"
            "2Fsrc%2Fmerge_requests%2F12%29+to+t%2Fdst.&head=" +
                std::string("sync%2Fpr-s-src-12-20260305") + "&title=%5Bsync%5D+Fix+login");
}

// --base stands in for the target's empty default branch, and --title and --body are sent as
// given, without the [sync] prefix or the sentence naming the source. The creation answer has no
// html_url, so pr_url is built from the target and number 4.
TEST(PrSync, JsonWithGivenBaseTitleBodyAndDraft) {
  PrSyncFixture f(commitsJson(1), Json{{"full_name", "t/dst"}, {"default_branch", ""}});
  f.stubUpToPicks(1, "release/1.0");
  f.r.git->stub(kPush, "");
  f.r.http->respondJson("POST", "/api/v5/repos/t/dst/pulls", 201, {{"id", 9}, {"number", 4}, {"body", "B"}});
  auto res = f.r.run({"pr", "sync", "--source-pr", "https://quarvel.com/s/src/pulls/12/", "--target-repo", "t/dst",
                      "--base", "release/1.0", "--title", "T", "--body", "B", "--draft", "--yes", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, R"({
  "source_pr": "s/src#12",
  "source_pr_url": "https://quarvel.com/s/src/merge_requests/12",
  "target_repo": "t/dst",
  "target_branch": "release/1.0",
  "sync_branch": "sync/pr-s-src-12-20260305",
  "pr_number": 4,
  "pr_url": "https://quarvel.com/t/dst/merge_requests/4",
  "commits_synced": 1
}
)");
  EXPECT_EQ(f.r.http->requests().back().body,
            "base=release%2F1.0&body=B&draft=true&head=sync%2Fpr-s-src-12-20260305&title=T");
  f.expectWorkDirRemoved();
}

// Commits 1 and 2 pick without trouble, 3 conflicts, and 4 and 5 are looked up but not picked.
// Text and JSON runs report the same count and end with the same exit code 5.
TEST(PrSync, ConflictOnTheThirdOfFiveStopsBeforeAnythingIsPushed) {
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    PrSyncFixture f(commitsJson(5), Json{{"full_name", "t/dst"}});  // no default branch: origin/main
    f.stubUpToPicks(2, "main");
    for (int i = 3; i <= 5; ++i) f.r.git->stub("cat-file -e --end-of-options " + sha(i) + "^{commit}", "");
    f.r.git->stub("cherry-pick -x --end-of-options " + sha(3), "CONFLICT (content)\n", "exit status 1");
    // The abort fails too, and the run still ends with the conflict's message and exit code, not
    // with those of the abort.
    f.r.git->stub("cherry-pick --abort", "", "exit status 128");
    // A terminal that could answer: the conflict must come before any question.
    f.terminalAnswering("t/dst\n");
    std::vector<std::string> args = {"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst"};
    if (json) args.push_back("--json");
    auto res = f.r.run(args);
    EXPECT_EQ(res.exitCode, 5);
    std::string conflict =
        "cherry-pick conflict on commit aaaaaaaa: change 3. Manual resolution required.";
    if (json) {
      Json doc = Json::parse(res.out);
      EXPECT_EQ(doc["commits_synced"], 2);
      EXPECT_EQ(doc["conflict_error"], conflict);
      EXPECT_FALSE(doc.contains("pr_number"));
      EXPECT_EQ(res.err, "Error: " + conflict + "\n");
    } else {
      EXPECT_EQ(res.out, "Nothing pushed to t/dst (branch: " + kBranch + ")\nCommits picked before conflict: 2\n");
      EXPECT_EQ(res.err, "✗ " + conflict + "\nError: " + conflict + "\n");
    }
    // Every commit is looked up before the first pick; the third pick is the last.
    auto cmds = f.r.git->commands();
    // Four commands to set up the clone, five lookups, three picks and one abort make 13: the
    // lookups fill indexes 4 to 8, the picks 9 to 11, and the abort is 12.
    ASSERT_EQ(cmds.size(), 13u);
    EXPECT_EQ(cmds[8], "cat-file -e --end-of-options " + sha(5) + "^{commit}");
    EXPECT_EQ(cmds[11], "cherry-pick -x --end-of-options " + sha(3));
    EXPECT_EQ(cmds[12], "cherry-pick --abort");
    EXPECT_EQ(f.r.http->requests().size(), 3u);  // the three reads; nothing created
    f.expectWorkDirRemoved();
  }
}

// With neither --yes nor a terminal, the picks still run in the clone, and the command gives up
// where it would ask. The last git command is therefore the read of the remote tip.
TEST(PrSync, WithoutATerminalStopsAtTheConfirmationAfterThePicks) {
  PrSyncFixture f(commitsJson(2));
  f.stubUpToPicks(2);
  auto res = f.r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst"});
  EXPECT_EQ(res.exitCode, 2);
  EXPECT_EQ(res.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(f.r.git->commands().back(), kRemoteTip);
  EXPECT_EQ(f.r.http->requests().size(), 3u);
  f.expectWorkDirRemoved();
}

// The check has two stages. With a tip known in the clone, rev-list asks for one commit of the tip
// that HEAD lacks: an answer means refusal, silence means the push is a fast-forward. With no tip
// known the push goes ahead, and git's own rejection leads to the same refusal.
TEST(PrSync, AnExistingSyncBranchOnlyMovesForward) {
  const std::string tip(40, 'c');
  const std::string refused = "Error: branch " + kBranch +
                              " already exists on t/dst with commits this sync did not make; delete it or choose "
                              "another branch\n";
  auto rejected = [](const std::string& why) {
    return "To git@quarvel.com:t/dst.git\n ! [rejected]        " + kBranch + " -> " + kBranch + " (" + why +
           ")\nerror: failed to push some refs to 'git@quarvel.com:t/dst.git'\n";
  };
  struct Case {
    const char* name;
    std::string remoteTip;  // for-each-ref's answer
    std::string notInHead;  // rev-list's answer
    std::string pushRefusal;  // git's words when the push fails
    // Whether a push is attempted, not whether it succeeds: the last two cases have true here and
    // still exit with 1.
    bool pushed;
    int exitCode;
  };
  const Case cases[] = {
      {"someone else's commit, seen in the clone", tip + "\n", tip + "\n", "", false, 1},
      {"an earlier tip the picks build on", tip + "\n", "", "", true, 0},
      {"moved after the clone to commits git has not seen", "", "", rejected("fetch first"), true, 1},
      {"moved after the clone to commits git has seen", "", "", rejected("non-fast-forward"), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrSyncFixture f(commitsJson(1));
    f.stubUpToPicks(1);
    // Replaces the fixture's empty answer. With an empty tip the rev-list stub below goes unused,
    // as there is no commit to compare.
    f.r.git->stub(kRemoteTip, c.remoteTip);
    f.r.git->stub("rev-list --max-count=1 --end-of-options HEAD.." + tip, c.notInHead);
    if (c.pushRefusal.empty())
      f.r.git->stub(kPush, "");
    else
      f.r.git->stub(kPush, "", "exit status 1", c.pushRefusal);
    f.r.http->respondJson("POST", "/api/v5/repos/t/dst/pulls", 201, {{"number", 3}});
    f.terminalAnswering("t/dst\n");
    auto res = f.r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst"});
    EXPECT_EQ(res.exitCode, c.exitCode) << res.err;
    // No --yes was given, so the question appears exactly in the cases that go on to push; the
    // refusal in the first case comes before anyone is asked.
    EXPECT_EQ(res.err.find("Type the target repository to confirm: ") != std::string::npos, c.pushed) << res.err;
    auto cmds = f.r.git->commands();
    EXPECT_EQ(cmds.back() == kPush, c.pushed);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), kPush), c.pushed ? 1 : 0);
    auto posts = std::count_if(f.r.http->requests().begin(), f.r.http->requests().end(),
                               [](const auto& req) { return req.method == "POST"; });
    EXPECT_EQ(posts, c.exitCode == 0 ? 1 : 0);
    if (c.exitCode == 0) {
      EXPECT_NE(res.out.find("  PR #3: https://quarvel.com/t/dst/merge_requests/3\n"), std::string::npos) << res.out;
    } else {
      EXPECT_TRUE(res.err.ends_with(refused)) << res.err;
      EXPECT_EQ(res.out, "");
    }
    f.expectWorkDirRemoved();
  }
}

// Commit 1 exists and could be picked, yet nothing is picked: one absent commit stops the run
// during the lookups. The exit code is 1 and not the conflict's 5, and no JSON document is printed
// either.
TEST(PrSync, ACommitTheFetchDidNotBringIsMissingNotAConflict) {
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    PrSyncFixture f(commitsJson(2));
    f.stubUpToPicks(2);
    f.r.git->stub("cat-file -e --end-of-options " + sha(2) + "^{commit}", "", "exit status 128",
                  "fatal: Not a valid object name " + sha(2) + "^{commit}\n");
    std::vector<std::string> args = {"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst", "--yes"};
    if (json) args.push_back("--json");
    auto res = f.r.run(args);
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.err, "Error: commit " + sha(2) + " not found in the source repository\n");
    EXPECT_EQ(res.out, "");
    for (const std::string& cmd : f.r.git->commands()) EXPECT_FALSE(cmd.starts_with("cherry-pick")) << cmd;
    EXPECT_EQ(f.r.http->requests().size(), 3u);  // the three reads; nothing created
    f.expectWorkDirRemoved();
  }
}

// QV_HOST decides the address git clones from and the one in the SSH hint. The clone is made to
// fail, which ends the run right after the command under test.
TEST(PrSync, TransfersGoToTheHostTheCommandsWorkAgainst) {
  PrSyncFixture f(commitsJson(1));
  f.r.login("me", "tok", "code.example.org");
  f.r.env.set("QV_HOST", "code.example.org");
  f.r.git->stub("clone --end-of-options git@code.example.org:t/dst.git *", "", "exit status 128");
  auto res = f.r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst", "--yes"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(f.r.git->calls()[0].args[2], "git@code.example.org:t/dst.git");
  EXPECT_TRUE(res.err.ends_with("; ensure an SSH key with access to git@code.example.org is configured\n")) << res.err;
  f.expectWorkDirRemoved();
}

// The first and the last transfer fail in turn. The message joins the step, the full git command,
// the exit status and git's error text, whose final newline is kept and puts the hint on a new
// line.
TEST(PrSync, TransferFailuresCarryTheSshHint) {
  PrSyncFixture f(commitsJson(1));
  f.r.git->stub(kClone, "", "exit status 128", "git@quarvel.com: Permission denied (publickey).\n");
  auto res = f.r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst", "--yes"});
  EXPECT_EQ(res.exitCode, 1);
  std::string dir = f.r.git->calls()[0].args.back();
  EXPECT_EQ(res.err, "Error: failed to clone target repository via SSH: git clone --end-of-options "
                     "git@quarvel.com:t/dst.git " + dir +
                         ": exit status 128: git@quarvel.com: Permission denied (publickey).\n; ensure an SSH key "
                         "with access to git@quarvel.com is configured\n");
  f.expectWorkDirRemoved();

  PrSyncFixture p(commitsJson(1));
  p.stubUpToPicks(1);
  // A refusal that is not about the branch's commits stays a transfer failure.
  p.r.git->stub(kPush, "", "exit status 1", " ! [remote rejected] " + kBranch + " -> " + kBranch + " (hook declined)\n");
  auto push = p.r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst", "--yes"});
  EXPECT_EQ(push.err, "Error: failed to push sync branch via SSH: git push -u --end-of-options origin " + kBranch +
                          ": exit status 1:  ! [remote rejected] " + kBranch + " -> " + kBranch +
                          " (hook declined)\n; ensure an SSH key with access to git@quarvel.com is configured\n");
  EXPECT_EQ(p.r.http->requests().size(), 3u);
  p.expectWorkDirRemoved();
}

// Names and commit ids are checked before the clone starts, so each case ends without a git call.
// The exit code tells where the value came from: 1 for the service's answers, 2 for the command
// line.
TEST(PrSync, RefusedValuesNeverReachGit) {
  struct Case {
    const char* name;
    std::string source;
    Json target;
    Json commits;
    std::string error;
    int exitCode;
  };
  Json goodTarget = {{"full_name", "t/dst"}, {"default_branch", "develop"}};
  // abc12 has five digits, below the minimum of seven. In the third case the first id is good, so
  // the whole list is checked before git runs. In the last, the owner's space ends up in the
  // branch name, where git does not allow one.
  std::vector<Case> cases = {
      {"base from the service", "s/src#12", Json{{"default_branch", "-f"}}, commitsJson(1),
       "Error: refusing base branch name \"-f\": not a valid git branch name\n", 1},
      {"short SHA", "s/src#12", goodTarget, Json::array({{{"sha", "abc12"}}}),
       "Error: refusing commit SHA \"abc12\": not 7 to 64 hexadecimal digits\n", 1},
      {"SHA as an option", "s/src#12", goodTarget, Json::array({{{"sha", sha(1)}}, {{"sha", "--quit"}}}),
       "Error: refusing commit SHA \"--quit\": not 7 to 64 hexadecimal digits\n", 1},
      {"sync branch from the owner", "s s/src#12", goodTarget, commitsJson(1),
       "Error: refusing sync branch name \"sync/pr-s s-src-12-20260305\": not a valid git branch name\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrSyncFixture f(c.commits, c.target);
    // Only the last case has another source; its space travels as %20, so the fixture's answers
    // for s/src do not match.
    if (c.source != "s/src#12") {
      f.r.http->respondJson("GET", "/api/v5/repos/s%20s/src/pulls/12", 200, {{"id", 1}, {"number", 12}});
      f.r.http->respondJson("GET", "/api/v5/repos/s%20s/src/pulls/12/commits?page=1&per_page=100", 200, c.commits);
    }
    auto res = f.r.run({"pr", "sync", "--source-pr", c.source, "--target-repo", "t/dst", "--yes"});
    EXPECT_EQ(res.err, c.error);
    EXPECT_EQ(res.exitCode, c.exitCode);
    EXPECT_TRUE(f.r.git->calls().empty());
    EXPECT_TRUE(fs::is_empty(f.tmp.path()));
  }
}

TEST(PrSync, ReadFailuresAndRequiredFlags) {
  PrSyncFixture f(commitsJson(0));
  auto none = f.r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst", "--yes"});
  EXPECT_EQ(none.err, "Error: source PR has no commits\n");
  EXPECT_EQ(none.exitCode, 1);

  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kSourcePr, 404, {{"message", "Not Found"}});
  auto missing = r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "t/dst"});
  EXPECT_TRUE(missing.err.starts_with("Error: failed to get source PR: ")) << missing.err;
  EXPECT_EQ(missing.exitCode, 3);

  auto flags = r.run({"pr", "sync", "--source-pr", "s/src#12"});
  EXPECT_EQ(flags.exitCode, 2);
  EXPECT_NE(flags.err.find("required flag(s) \"target-repo\" not set"), std::string::npos) << flags.err;
  // a/b/c has one part too many. Exit code 2 instead of the 3 above shows that the target's form
  // is checked before the source is fetched.
  auto badTarget = r.run({"pr", "sync", "--source-pr", "s/src#12", "--target-repo", "a/b/c"});
  EXPECT_EQ(badTarget.err, "Error: invalid repository format: a/b/c\n");
  EXPECT_EQ(badTarget.exitCode, 2);
  EXPECT_TRUE(r.git->calls().empty());
}

// The two forms have different rules. The short one loses surrounding whitespace and a .git suffix
// and may have slashes in the repository part, so o/group/sub#3 gives owner o and repository
// group/sub. The web form keeps .git and accepts a trailing slash or one further segment such as
// diffs, but not two.
TEST(ParsePrRef, AcceptsTheShortAndWebFormsOnly) {
  struct Case {
    const char* text;
    const char* want;  // "owner|repo|number" or the error message
  };
  // The table holds pointers into this string, so it has to outlive the cases.
  const std::string invalid =
      "invalid PR reference format. Use owner/repo#number or https://quarvel.com/owner/repo/merge_requests/number";
  // In quarvelXcom the host fails because its dot stands for itself alone. The long runs of nines
  // are well formed but exceed a 64-bit integer, so they get a message about the number, worded
  // differently for each form.
  std::vector<Case> cases = {
      {"o/r#12", "o|r|12"},
      {"  o/r.git#7\n", "o|r|7"},
      {"o/group/sub#3", "o|group/sub|3"},
      {"o/.git#3", "o||3"},
      {"o/abc#3", "o|abc|3"},
      {"o#x/r#3", "o#x|r|3"},
      {"https://quarvel.com/o/r/merge_requests/5", "o|r|5"},
      {"http://quarvel.com/o/r.git/pulls/5", "o|r.git|5"},
      {"https://quarvel.com/o/r/pulls/5/", "o|r|5"},
      {"https://quarvel.com/o/r/merge_requests/5/diffs", "o|r|5"},
      {"https://quarvel.com/o/r/merge_requests/5/diffs/x", invalid.c_str()},
      {"https://quarvelXcom/o/r/pulls/5", invalid.c_str()},
      {"https://other.example/o/r/pulls/5", invalid.c_str()},
      {"https://quarvel.com/o/r/issues/5", invalid.c_str()},
      {"o/r", invalid.c_str()},
      {"o/r#", invalid.c_str()},
      {"o/r#1a", invalid.c_str()},
      {"/r#1", invalid.c_str()},
      {"o/#1", invalid.c_str()},
      {"o/r#1#2", invalid.c_str()},
      {"   ", "source PR is required"},
      {"o/r#99999999999999999999", "invalid PR number: 99999999999999999999"},
      {"https://quarvel.com/o/r/pulls/99999999999999999999", "invalid PR number in URL: 99999999999999999999"},
  };
  for (const Case& c : cases) {
    auto r = cmd::pr::parsePrRef(c.text, "quarvel.com");
    std::string got = r ? fmt::format("{}|{}|{}", r->owner, r->repo, r->number) : r.error().message();
    EXPECT_EQ(got, c.want) << c.text;
    if (!r) {
      EXPECT_EQ(exitCode(&r.error()), 2) << c.text;
    }
  }
}

// The host passed in decides which web addresses are accepted and is named in the error's example.
// With code.example.org, an address on quarvel.com is refused although its path is well formed.
TEST(PrSyncReference, WebAddressesAreThoseOfTheHostTheCommandsWorkAgainst) {
  auto own = cmd::pr::parsePrRef("https://code.example.org/o/r/pulls/5", "code.example.org");
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(own->number, 5);
  auto other = cmd::pr::parsePrRef("https://quarvel.com/o/r/pulls/5", "code.example.org");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(), "invalid PR reference format. Use owner/repo#number or "
                                     "https://code.example.org/owner/repo/merge_requests/number");
}

}  // namespace
}  // namespace qv
