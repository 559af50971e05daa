/*
 * Runs `repo sync` from a real temporary working copy, with git played by a function and the
 * service by stubs, and also calls its path and copy helpers directly. A sync finds the top of the
 * working copy, asks the service about the target, clones it, copies the directory in, commits,
 * checks the sync branch, asks for confirmation, pushes and opens a pull request. The tests break
 * this chain at different steps and check the last git call, the number of requests and that the
 * temporary clone is gone. The fixture plays git's side by creating the clone directory itself, so
 * copying happens on real files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "cmd/repo/sync.h"
#include "repo_fixtures.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using repotest::repoJson;
using testkit::CmdRunner;
using testkit::readFile;
using testkit::TempDir;
using testkit::writeFile;
using Args = std::vector<std::string>;
using testkit::CmdResult;

// git as a function of its invocation, for runs whose arguments hold the
// random temporary directory.
class ScriptGit final : public git::Runner {
 public:
  // Must be set before the first run, since calling an empty std::function throws. The fixture
  // sets it, and tests wrap it to change single commands.
  std::function<git::RunResult(const git::Invocation&)> answer;
  std::vector<git::Invocation> calls;
  git::RunResult run(const git::Invocation& inv) override {
    // Recorded before the answer is worked out, so calls that fail are counted too.
    calls.push_back(inv);
    return answer(inv);
  }
};

// A working copy at `top` with docs/ holding two files, its repository
// me/src on branch feature/Docs_API, a signed-in user, and the target o/site.
struct RepoSyncFixture {
  // Declared before `top`, which is built from its path; members are initialised in this order.
  TempDir home;
  std::string top = home.path() + "/wc";
  CmdRunner r;
  std::shared_ptr<ScriptGit> git = std::make_shared<ScriptGit>();
  // Stays empty until a clone is asked for, so an empty value proves that none was.
  std::string cloneDir;
  // Non-empty status text means there is something to commit.
  std::string statusOutput = " M content/docs/a.md\n";
  std::string seenInClone;  // content/docs/a.md in the clone when status ran

  RepoSyncFixture() {
    fs::create_directories(top + "/docs/sub");
    writeFile(top + "/docs/a.md", "alpha\n");
    writeFile(top + "/docs/sub/b.md", "beta\n");
    r.login();
    r.setBaseRepo("me/src");
    r.factory.branch = [] { return Result<std::string>(std::string("feature/Docs_API")); };
    // The lambda shares ownership of the same ScriptGit, so calls made by the command show up in
    // the fixture's `git`.
    r.factory.gitRunner = [g = git]() -> std::shared_ptr<git::Runner> { return g; };
    // Captures `this`, so the fixture must not be copied or moved once built.
    git->answer = [this](const git::Invocation& inv) -> git::RunResult {
      const Args& a = inv.args;
      if (a == Args{"rev-parse", "--show-toplevel"}) return {top + "\n", std::nullopt};
      if (a[0] == "clone") {
        // The random clone directory is known only from the last argument of the clone call.
        cloneDir = a.back();
        fs::create_directories(cloneDir + "/content/docs");
        // Gives the target directory a file that the source does not have.
        writeFile(cloneDir + "/content/docs/old.md", "stale\n");
        return {"", std::nullopt};
      }
      if (a[0] == "status") {
        // Has to be read now: status runs after the copy, and the clone is deleted before the
        // command returns.
        seenInClone = readFile(cloneDir + "/content/docs/a.md");
        return {statusOutput, std::nullopt};
      }
      // Other commands succeed with no output. For for-each-ref that means the sync branch is not
      // on the remote yet.
      return {"", std::nullopt};
    };
  }
  // The value reaches the command as the service's default_branch, the base used when --base is
  // not given.
  void targetAnswers(const std::string& defaultBranch = "main") {
    r.http->respondJson("GET", "/api/v5/repos/o/site", 200, repoJson("o", "site", {{"default_branch", defaultBranch}}));
  }
  std::vector<Args> gitArgs() const {
    std::vector<Args> out;
    for (const auto& c : git->calls) out.push_back(c.args);
    return out;
  }
  // Extra flags come after the defaults, so a repeated flag replaces the default value.
  CmdResult run(Args extra) {
    Args args{"repo", "sync", "--target-repo", "o/site", "--source-dir", "docs", "--target-dir", "content/docs"};
    args.insert(args.end(), extra.begin(), extra.end());
    fs::path old = fs::current_path();
    // The relative --source-dir needs the process to stand in the working copy. The old directory
    // is restored for later tests, as it is shared by the whole process.
    fs::current_path(top);
    auto res = r.run(args);
    fs::current_path(old);
    return res;
  }
};

TEST(RepoSync, CopiesCommitsPushesAndOpensThePullRequest) {
  RepoSyncFixture f;
  // An empty default branch falls back to "main", seen as origin/main in the checkout below.
  f.targetAnswers("");
  // The answer has no address for the pull request, so the printed one is built from the number
  // 12.
  f.r.http->respondJson("POST", "/api/v5/repos/o/site/pulls", 201, {{"number", 12}, {"title", "t"}});
  auto res = f.run({"--yes"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Made from the source repository, its branch and the directory: "feature/Docs_API" turns into
  // "feature-docs-api".
  const std::string branch = "sync/me-src/feature-docs-api/docs";
  EXPECT_EQ(res.out, "✓ Synced docs to o/site/content/docs\n  Branch: " + branch +
                         "\n  PR #12: https://quarvel.com/o/site/merge_requests/12\n");
  EXPECT_EQ(f.seenInClone, "alpha\n");
  // The order matters: the branch is checked out before the copy, status decides whether to
  // commit, and the remote branch is looked up before the push. "--" and "--end-of-options" keep
  // names from being read as options.
  EXPECT_EQ(f.gitArgs(), (std::vector<Args>{
                             {"rev-parse", "--show-toplevel"},
                             {"clone", "--end-of-options", "git@quarvel.com:o/site.git", f.cloneDir},
                             {"checkout", "-B", branch, "origin/main", "--"},
                             {"status", "--porcelain"},
                             {"add", "--all", "--", "content/docs"},
                             {"commit", "-m", "sync: docs -> site/content/docs"},
                             {"for-each-ref", "--format=%(objectname)", "--end-of-options", "refs/remotes/origin/" + branch},
                             {"push", "-u", "--end-of-options", "origin", branch},
                         }));
  // From the checkout on, commands must run inside the clone; run elsewhere they would change the
  // user's own repository.
  for (size_t i = 2; i < f.git->calls.size(); ++i) EXPECT_EQ(f.git->calls[i].dir, f.cloneDir);
  // Call 3 is status, whose standard output is what decides whether anything changed.
  EXPECT_EQ(f.git->calls[3].mode, git::OutputMode::Stdout);
  EXPECT_FALSE(fs::exists(f.cloneDir)) << "the temporary clone stays behind";
  // The body is form-encoded with sorted keys, and the backticks around names appear as %60.
  EXPECT_EQ(f.r.http->requests()[1].body,
            "base=main&body=Sync+%60me%2Fsrc%2Fdocs%60+from+%60me%2Fsrc%60+branch+%60feature%2FDocs_API%60+into+"
            "%60o%2Fsite%2Fcontent%2Fdocs%60.&head=" +
                std::string("sync%2Fme-src%2Ffeature-docs-api%2Fdocs") + "&title=sync%3A+docs+-%3E+site%2Fcontent%2Fdocs");
}

// A status without output ends the run with success right there, with no commit, push or pull
// request. No --yes is needed, as the question would come later.
TEST(RepoSync, NoChangeStopsBeforeCommitting) {
  RepoSyncFixture f;
  f.statusOutput = "";
  f.targetAnswers();
  auto res = f.run({"--json", "--branch", "mine", "--base", "dev", "--commit-message", "msg"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(Json::parse(res.out), Json::parse(R"({"source_repo":"me/src","source_dir":"docs","target_repo":"o/site",
      "target_dir":"content/docs","base_branch":"dev","sync_branch":"mine","changed":false,"commit_message":"msg"})"));
  EXPECT_EQ(f.gitArgs().back(), (Args{"status", "--porcelain"}));
  // --base and --branch replace the service's default branch and the generated name.
  EXPECT_EQ(f.gitArgs()[2], (Args{"checkout", "-B", "mine", "origin/dev", "--"}));
  EXPECT_EQ(f.r.http->requests().size(), 1u);

  RepoSyncFixture text;
  // A lone line break also counts as no change.
  text.statusOutput = "\n";
  text.targetAnswers();
  auto plain = text.run({});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "- No changes to sync for docs -> o/site/content/docs\n");
}

// The question comes after the commit but before the push. Up to then the changes exist in the
// temporary clone alone, so refusing costs nothing but its removal.
TEST(RepoSync, WithoutATerminalNothingIsPushed) {
  RepoSyncFixture f;
  f.targetAnswers();
  auto res = f.run({});
  EXPECT_EQ(res.exitCode, 2);
  EXPECT_EQ(res.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(f.gitArgs().back()[0], "for-each-ref");  // the check of the sync branch, then the question
  // Second from the end, just before the branch lookup.
  EXPECT_EQ(f.gitArgs().end()[-2][0], "commit");
  EXPECT_FALSE(fs::exists(f.cloneDir));
  EXPECT_EQ(f.r.http->requests().size(), 1u);
}

TEST(RepoSync, GitFailuresNameTheStep) {
  struct Case {
    std::string failing;
    std::string prefix;
  };
  const Case cases[] = {
      {"clone", "Error: failed to clone target repository via SSH: git clone --end-of-options git@quarvel.com:o/site.git "},
      {"checkout", "Error: failed to prepare sync branch: git checkout -B "},
      {"status", "Error: failed to inspect target repository changes: git status --porcelain: exit status 128"},
      {"push", "Error: failed to push sync branch via SSH: git push -u --end-of-options origin "},
  };
  for (const auto& c : cases) {
    RepoSyncFixture f;
    f.targetAnswers();
    // A copy of the fixture's answer, needed because the new function replaces the original and
    // still calls it.
    auto base = f.git->answer;
    f.git->answer = [&](const git::Invocation& inv) -> git::RunResult {
      // Runs even for the failing command, so a failing clone still creates its directory and sets
      // cloneDir; the removal check below then has a real path to look at.
      git::RunResult r = base(inv);
      if (inv.args[0] == c.failing) return {"fatal: no\n", Error::make("exit status 128")};
      return r;
    };
    auto res = f.run({"--yes"});
    EXPECT_EQ(res.exitCode, 1) << c.failing;
    // Compares the beginning only, as some messages go on with the random directory.
    EXPECT_TRUE(res.err.starts_with(c.prefix)) << res.err;
    // These two steps talk to the remote over SSH, so their messages add the hint about the key.
    if (c.failing == "clone" || c.failing == "push") {
      EXPECT_NE(res.err.find("; ensure an SSH key with access to git@quarvel.com is configured"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(f.cloneDir)) << c.failing;
    EXPECT_EQ(readFile(f.top + "/docs/a.md"), "alpha\n");
  }
}

// The same refusal must appear whether foreign commits are seen in the clone or arrive later. In
// the first case the run stops before pushing; in the second the remote's rejection of a push
// without force is what keeps the commits.
TEST(RepoSync, ABranchHoldingOthersWorkIsLeftAsItIs) {
  const std::string tip(40, 'e');
  const std::string refused = "Error: branch sync/me-src/feature-docs-api/docs already exists on o/site with commits "
                              "this sync did not make; delete it or choose another branch\n";
  for (bool race : {false, true}) {
    SCOPED_TRACE(race ? "moved after the clone" : "seen in the clone");
    RepoSyncFixture f;
    f.targetAnswers();
    auto base = f.git->answer;
    f.git->answer = [&](const git::Invocation& inv) -> git::RunResult {
      const std::string& cmd = inv.args[0];
      // Empty in the race case, so the branch seems not to exist and the run goes on to the push.
      if (cmd == "for-each-ref") return {race ? "" : tip + "\n", std::nullopt};
      // HEAD..tip lists commits on the remote branch that the new one does not contain; one line
      // of output is enough to refuse.
      if (cmd == "rev-list" && inv.args.back() == "HEAD.." + tip) return {tip + "\n", std::nullopt};
      // Reached in the race case, with a rejection that must be turned into the same message and
      // not shown as a plain push failure.
      if (cmd == "push")
        return {" ! [rejected]        x -> x (fetch first)\nerror: failed to push some refs\n",
                Error::make("exit status 1")};
      return base(inv);
    };
    auto res = f.run({"--yes"});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.err, refused);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(f.gitArgs().back()[0], race ? "push" : "rev-list");
    EXPECT_EQ(f.r.http->requests().size(), 1u);  // no pull request
    EXPECT_FALSE(fs::exists(f.cloneDir));
  }
}

// A name from the service is checked like one from a flag: a default branch such as
// "--upload-pack=touch" would otherwise reach git's command line. A refused base exits with 1, a
// refused sync branch with 2.
TEST(RepoSync, BranchNamesAreCheckedBeforeGitSeesThem) {
  struct Case {
    Args args;
    std::string defaultBranch;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {{"--base", "-x"}, "main", "refusing base branch name \"-x\": not a valid git branch name", 1},
      {{}, "--upload-pack=touch", "refusing base branch name \"--upload-pack=touch\": not a valid git branch name", 1},
      {{"--branch", "a..b"}, "main", "refusing sync branch name \"a..b\": not a valid git branch name", 2},
      {{"--branch", "+main"}, "main", "refusing sync branch name \"+main\": not a valid git branch name", 2},
  };
  for (const auto& c : cases) {
    RepoSyncFixture f;
    f.targetAnswers(c.defaultBranch);
    Args args = c.args;
    args.push_back("--yes");
    auto res = f.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, c.code) << c.err;
    EXPECT_EQ(f.git->calls.size(), 1u) << c.err;  // the working copy's top only
    // Still empty, so the refusal came before the clone.
    EXPECT_EQ(f.cloneDir, "");
  }
}

// Directories are checked right after the working copy's top is known and before the first
// request. Paths are judged after cleaning, so "a/../.git" counts as ".git" and "./" as the root.
TEST(RepoSync, DirectoryRefusals) {
  struct Case {
    Args args;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {{"--source-dir", ".."}, "source directory must stay inside the current repository", 2},
      {{"--source-dir", "docs/a.md"}, "source path must be a directory: docs/a.md", 2},
      {{"--source-dir", " "}, "source directory is required", 2},
      {{"--target-dir", "./"}, "target directory must be a non-root directory", 2},
      {{"--target-dir", "/"}, "target directory must be a non-root directory", 2},
      {{"--target-dir", "../x"}, "target directory must stay inside the target repository", 1},
      {{"--target-dir", ".git/hooks"}, "target directory must not target the repository metadata directory", 1},
      {{"--target-dir", "a/../.git"}, "target directory must not target the repository metadata directory", 1},
  };
  for (const auto& c : cases) {
    RepoSyncFixture f;
    auto res = f.run(c.args);  // the later flag wins
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, c.code) << c.err;
    EXPECT_TRUE(f.r.http->requests().empty());
    EXPECT_EQ(f.git->calls.size(), 1u);
  }
  // A link inside the working copy to a directory outside is outside.
  RepoSyncFixture f;
  TempDir outside;
  // The path looks as if it were inside, so the check has to follow the link to see where it
  // leads.
  fs::create_directory_symlink(outside.path(), f.top + "/out");
  auto res = f.run({"--source-dir", "out"});
  EXPECT_EQ(res.err, "Error: source directory must stay inside the current repository\n");
}

// Replacing the target directory deletes what it held, so following the link would write and
// delete outside the clone. The kept file shows that nothing behind the link was touched.
TEST(RepoSync, TargetBelowALinkInTheCloneIsRefused) {
  RepoSyncFixture f;
  f.targetAnswers();
  TempDir elsewhere;
  auto base = f.git->answer;
  f.git->answer = [&](const git::Invocation& inv) {
    git::RunResult r = base(inv);
    if (inv.args[0] == "clone") {
      // Swaps the real directory for a link once the clone exists, as if the target repository had
      // that link checked in.
      fs::remove_all(f.cloneDir + "/content");
      fs::create_directory_symlink(elsewhere.path(), f.cloneDir + "/content");
      writeFile(elsewhere.path() + "/keep", "mine\n");
    }
    return r;
  };
  auto res = f.run({"--yes"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(res.err,
            "Error: failed to sync directory contents: target directory must not pass through a symbolic link: content\n");
  EXPECT_EQ(readFile(elsewhere.path() + "/keep"), "mine\n");
}

// Letters become lower case, characters such as "/", "_" and blanks become "-", and dashes and
// dots at the ends are dropped: "--.x_Y.-" gives "x-y". When nothing is left, as for ".", the
// segment is "sync", so no part of the branch name is empty.
TEST(RepoSyncPaths, BranchNames) {
  using cmd::repo::buildSyncBranch;
  EXPECT_EQ(buildSyncBranch("me/src", "feature/Docs_API", "."), "sync/me-src/feature-docs-api/sync");
  EXPECT_EQ(buildSyncBranch("me/src", "main", "a/b c"), "sync/me-src/main/a-b-c");
  EXPECT_EQ(cmd::repo::sanitizeBranchSegment("--.x_Y.-"), "x-y");
  EXPECT_EQ(cmd::repo::sanitizeBranchSegment("-.-"), "sync");
}

// A leading slash is dropped and ".." is resolved inside the path. The metadata rule looks at
// whole names, so ".github" is allowed.
TEST(RepoSyncPaths, TargetDirIsCleaned) {
  using cmd::repo::validateTargetDir;
  EXPECT_EQ(*validateTargetDir("/docs//x/./"), "docs/x");
  EXPECT_EQ(*validateTargetDir("a/../b"), "b");
  EXPECT_EQ(*validateTargetDir("docs/.github"), "docs/.github");
}

TEST(RepoSyncPaths, CopyLeavesOutGitAndRefusesWhatIsNotAFileOrDirectory) {
  TempDir d;
  std::string top = d.path() + "/wc", src = top + "/docs", dst = d.path() + "/clone/t";
  fs::create_directories(src + "/sub/.git");
  writeFile(src + "/sub/.git/config", "x");
  // In a linked working tree or a submodule .git is a file, so both forms must be left out of the
  // copy.
  writeFile(src + "/.git", "gitdir: elsewhere\n");
  writeFile(src + "/a.sh", "#!/bin/sh\n");
  ::chmod((src + "/a.sh").c_str(), 0750);
  writeFile(top + "/README", "readme\n");
  // Leads out of the copied directory but stays in the working copy, so it is allowed and arrives
  // as a regular file with the README's text.
  fs::create_symlink("../README", src + "/readme-link");
  fs::create_directories(dst + "/old");
  // Not in the source, so it must be gone afterwards: the target is replaced, not merged.
  writeFile(dst + "/old/gone", "x");

  ASSERT_TRUE(cmd::repo::replaceDirContents(top, src, dst).ok());
  EXPECT_FALSE(fs::exists(dst + "/.git"));
  EXPECT_FALSE(fs::exists(dst + "/sub/.git"));
  EXPECT_TRUE(fs::is_directory(dst + "/sub"));
  EXPECT_FALSE(fs::exists(dst + "/old"));
  EXPECT_FALSE(fs::is_symlink(dst + "/readme-link"));
  EXPECT_EQ(readFile(dst + "/readme-link"), "readme\n");
  // The permission bits travel with the file, otherwise a script would lose its execute bit.
  EXPECT_EQ(fs::status(dst + "/a.sh").permissions() & fs::perms::all, fs::perms(0750));

  // A link leading out of the working copy, a link to a directory, a pipe.
  TempDir outside;
  writeFile(outside.path() + "/secret", "s\n");
  struct Case {
    // Puts one forbidden entry into the source directory.
    std::function<void()> make;
    std::string err;
  };
  const Case cases[] = {
      {[&] { fs::create_symlink(outside.path() + "/secret", src + "/leak"); }, "link docs/leak points outside the working copy"},
      {[&] { fs::create_directory_symlink("sub", src + "/dirlink"); }, "link docs/dirlink does not point to a regular file"},
      {[&] { ::mkfifo((src + "/pipe").c_str(), 0600); }, "docs/pipe is neither a regular file nor a directory"},
  };
  for (const auto& c : cases) {
    // Clears the entry of the case before, so one offender is present per run and the message is
    // certain to be about it. fs::remove takes away a link itself, not what it points to, and does
    // not fail on an absent path.
    for (const char* n : {"/leak", "/dirlink", "/pipe"}) fs::remove(src + n);
    c.make();
    // A pipe must be refused by its type, since opening one for reading would block without a
    // writer.
    auto st = cmd::repo::replaceDirContents(top, src, dst);
    ASSERT_FALSE(st.ok()) << c.err;
    EXPECT_EQ(st.error().message(), c.err);
  }
  // The outside file must not have arrived under its own name or under that of the link.
  EXPECT_FALSE(fs::exists(dst + "/secret"));
  EXPECT_FALSE(fs::exists(dst + "/leak"));
}

}  // namespace
}  // namespace qv
