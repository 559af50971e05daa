// Git against real repositories made in a temporary directory.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "git/git.h"
#include "testkit/testkit.h"

namespace qv::git {
namespace {

namespace fs = std::filesystem;

// Folds success and failure into one string, so a comparison that fails prints the error text
// instead of reading a value that is not there.
std::string show(const Result<Repo>& r) {
  return r.ok() ? r->owner + "/" + r->name + "@" + r->host : "error: " + r.error().message();
}

// Gives each test a temporary root and an environment cut off from the user's own git setup, so
// results do not depend on the machine's configuration.
class RealGit : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests change the working directory, which belongs to the whole process, so it is remembered
    // here and put back in TearDown.
    oldCwd_ = fs::current_path();
    // git reports resolved paths. If the temporary directory is reached through a symbolic link,
    // an unresolved root would not equal what rootDir returns.
    root_ = fs::canonical(tmp_.path()).string();
    env_.set("HOME", root_.c_str());
    env_.set("GIT_CONFIG_NOSYSTEM", "1");
    env_.set("GIT_CONFIG_GLOBAL", "/dev/null");
    // Stops git's upward search for a repository below the parent of root, so a working copy that
    // happens to enclose the temporary directory is not found.
    env_.set("GIT_CEILING_DIRECTORIES", fs::path(root_).parent_path().c_str());
    // Values inherited from an outer git command, such as a hook, would point the commands here at
    // another repository.
    env_.set("GIT_DIR", nullptr);
    env_.set("GIT_WORK_TREE", nullptr);
    // Commits need an identity, and with the configuration files shut out the environment has to
    // provide it.
    env_.set("GIT_AUTHOR_NAME", "Tester");
    env_.set("GIT_AUTHOR_EMAIL", "tester@example.invalid");
    env_.set("GIT_COMMITTER_NAME", "Tester");
    env_.set("GIT_COMMITTER_EMAIL", "tester@example.invalid");
    env_.set("GIT_CONFIG_COUNT", nullptr);
  }
  // Runs before the members are destroyed, so the process has left the temporary directory by the
  // time tmp_ goes.
  void TearDown() override { fs::current_path(oldCwd_); }

  // Setup helper for commands that must succeed. It uses EXPECT because ASSERT needs a void
  // function; after a failure the test goes on with an empty string.
  std::string git(const std::string& dir, std::vector<std::string> args) {
    auto r = git_.runInDirWithEnv(dir, {}, args);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? *r : std::string();
  }
  // A working copy at root/name with one commit on "main".
  std::string makeRepo(const std::string& name) {
    std::string dir = root_ + "/" + name;
    fs::create_directories(dir);
    // The branch is named explicitly, since git's default name depends on its version and
    // configuration.
    git(dir, {"init", "-q", "-b", "main"});
    testkit::writeFile(dir + "/README", "hello\n");
    git(dir, {"add", "README"});
    git(dir, {"commit", "-q", "-m", "first"});
    return dir;
  }

  testkit::TempDir tmp_;
  testkit::ScopedEnv env_;
  fs::path oldCwd_;
  std::string root_;
  Git git_;
};

TEST_F(RealGit, OutsideAWorkingCopy) {
  fs::current_path(root_);
  EXPECT_FALSE(git_.isRepo());
  auto root = git_.rootDir();
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error().message(), "not in a git repository");
  // Only the start is compared, because the number that follows is git's own choice.
  EXPECT_TRUE(git_.currentBranch().error().message().starts_with("failed to get current branch: exit status "));
  EXPECT_TRUE(git_.remotes().error().message().starts_with("exit status "));
}

TEST_F(RealGit, BranchRootAndDetachedHead) {
  std::string dir = makeRepo("work");
  fs::create_directories(dir + "/sub/deeper");
  // Two levels below the top, so rootDir has to find the working copy's root rather than echo the
  // current directory.
  fs::current_path(dir + "/sub/deeper");
  EXPECT_TRUE(git_.isRepo());
  EXPECT_EQ(*git_.rootDir(), dir);
  EXPECT_EQ(*git_.currentBranch(), "main");

  git(dir, {"checkout", "-q", "-b", "feature/x"});
  EXPECT_EQ(*git_.currentBranch(), "feature/x");

  git(dir, {"checkout", "-q", "--detach"});
  // A detached HEAD is no failure: git prints nothing and the branch comes back as an empty
  // string.
  auto detached = git_.currentBranch();
  ASSERT_TRUE(detached.ok());
  EXPECT_EQ(*detached, "");
}

TEST_F(RealGit, RemotesChooseTheCurrentRepo) {
  std::string dir = makeRepo("work");
  fs::current_path(dir);
  EXPECT_EQ(git_.defaultRemote().error().message(), "no remotes found");
  EXPECT_EQ(git_.currentRepo().error().message(), "no remotes found");

  // git lists remotes by name, so upstream comes before yours and is the fallback until an origin
  // exists.
  git(dir, {"remote", "add", "upstream", "https://quarvel.com/team/tool.git"});
  git(dir, {"remote", "add", "yours", "git@quarvel.com:me/tool.git"});
  EXPECT_EQ(*git_.defaultRemote(), "upstream");
  EXPECT_EQ(show(git_.currentRepo()), "team/tool@quarvel.com");

  git(dir, {"remote", "add", "origin", "git@git.example:me/tool-fork.git"});
  EXPECT_EQ(*git_.defaultRemote(), "origin");
  EXPECT_EQ(show(git_.currentRepo()), "me/tool-fork@git.example");

  EXPECT_TRUE(git_.remoteURL("missing").error().message().starts_with("failed to get remote URL: exit status "));
}

TEST_F(RealGit, RunInDirCombinesOutputAndReportsFailures) {
  std::string dir = makeRepo("work");
  auto r = git_.runInDirWithEnv(dir, {}, {"rev-parse", "--verify", "no-such-ref"});
  ASSERT_FALSE(r.ok());
  // Shows the full layout of a failure: the command with its arguments, the exit status, then
  // git's own output with its newline.
  EXPECT_EQ(r.error().message(), "git rev-parse --verify no-such-ref: exit status 128: fatal: Needed a single revision\n");

  // Standard error is interleaved into the output of a successful run too.
  auto ok = git_.runInDirWithEnv(dir, {}, {"checkout", "-b", "topic"});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "Switched to a new branch 'topic'\n");
}

TEST_F(RealGit, ExtraEnvironmentOverridesInheritedValues) {
  std::string dir = makeRepo("work");
  // Changes this process's environment, which the child inherits; the second run shows that a
  // variable passed with the call beats it.
  env_.set("GIT_AUTHOR_NAME", "Outer");
  auto inherited = git_.runInDirWithEnv(dir, {}, {"var", "GIT_AUTHOR_IDENT"});
  ASSERT_TRUE(inherited.ok());
  EXPECT_TRUE(inherited->starts_with("Outer <")) << *inherited;
  auto over = git_.runInDirWithEnv(dir, {{"GIT_AUTHOR_NAME", "Inner"}}, {"var", "GIT_AUTHOR_IDENT"});
  ASSERT_TRUE(over.ok());
  EXPECT_TRUE(over->starts_with("Inner <")) << *over;
}

TEST_F(RealGit, CloneWithProtocolThroughRedirectedAddress) {
  std::string src = makeRepo("src");
  std::string bare = root_ + "/bare.git";
  git(root_, {"clone", "-q", "--bare", src, bare});
  // Send the service's address to the local bare repository.
  env_.set("GIT_CONFIG_COUNT", "1");
  std::string key = "url.file://" + root_ + "/.insteadOf";
  env_.set("GIT_CONFIG_KEY_0", key.c_str());
  env_.set("GIT_CONFIG_VALUE_0", "https://quarvel.com/owner/");
  fs::current_path(root_);

  Repo repo{"owner", "bare", ""};
  auto st = git_.cloneWithProtocol(repo, "copy", "https", 1);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(testkit::readFile(root_ + "/copy/README"), "hello\n");
  EXPECT_EQ(git(root_ + "/copy", {"rev-parse", "--is-shallow-repository"}), "true\n");

  // copy now exists and is not empty, so git refuses it. Depth 0 also leaves --depth out of the
  // command line quoted in the error.
  auto again = git_.cloneWithProtocol(repo, "copy", "https", 0);
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().message().starts_with(
      "git clone -- https://quarvel.com/owner/bare.git copy: exit status 128: fatal: destination path"))
      << again.error().message();
}

TEST_F(RealGit, ForwardedRunHandsEachStreamToItsSink) {
  std::string dir = makeRepo("work");
  fs::current_path(dir);
  std::string out, err;
  // Each sink holds a reference to its string, which must outlive the run, and appends because a
  // stream may arrive in several pieces.
  auto sink = [](std::string& to) { return [&to](std::string_view s) { to.append(s); }; };
  ASSERT_TRUE(git_.runForwarded({}, {"checkout", "-b", "topic"}, sink(out), sink(err)).ok());
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Switched to a new branch 'topic'\n");

  // The sinks append, so text from the first run would otherwise precede what the next checks look
  // for.
  out.clear();
  err.clear();
  // A null sink is accepted for a stream the caller does not want.
  ASSERT_TRUE(git_.runForwarded({{"GIT_AUTHOR_NAME", "Inner"}}, {"var", "GIT_AUTHOR_IDENT"}, sink(out), nullptr).ok());
  EXPECT_TRUE(out.starts_with("Inner <")) << out;

  auto failed = git_.runForwarded({}, {"rev-parse", "--verify", "nope"}, sink(out), sink(err));
  ASSERT_FALSE(failed.ok());
  // The message is the bare exit status, without command or output as in runInDirWithEnv, since
  // the output has already gone to the sinks.
  EXPECT_EQ(failed.error().message(), "exit status 128");
  EXPECT_EQ(err, "fatal: Needed a single revision\n");
}

TEST_F(RealGit, EndOfOptionsKeepsAnAddressFromBeingAnOption) {
  std::string dir = makeRepo("work");
  fs::current_path(dir);
  std::string err;
  // After --end-of-options git takes the next argument as the repository address, so the fetch
  // fails on a strange address. Read as an option, it could have run touch and left a file named
  // pwned.
  auto st = git_.runForwarded(
      {}, {"fetch", "--end-of-options", "--upload-pack=touch pwned", "main:x"}, nullptr,
      [&err](std::string_view s) { err.append(s); });
  EXPECT_FALSE(st.ok());
  EXPECT_FALSE(fs::exists(dir + "/pwned"));
  EXPECT_NE(err.find("--upload-pack=touch pwned"), std::string::npos) << err;
}

TEST_F(RealGit, MissingProgramAndDirectory) {
  // A program that cannot be started gives false from isRepo, just like a directory without a
  // repository; only the run methods tell the reason.
  Git missing(std::make_shared<ProcessRunner>("qv-no-such-git-program"));
  EXPECT_FALSE(missing.isRepo());
  auto r = missing.runWithEnv({}, {"status"});
  ASSERT_FALSE(r.ok());
  // There was no output to append, so the message ends right after the last colon and space.
  EXPECT_EQ(r.error().message(), "git status: cannot run qv-no-such-git-program: No such file or directory: ");

  // A missing directory is reported as a chdir failure with its path, which keeps it apart from a
  // missing program.
  auto noDir = git_.runInDirWithEnv(root_ + "/absent", {}, {"status"});
  ASSERT_FALSE(noDir.ok());
  EXPECT_EQ(noDir.error().message(), "git status: chdir " + root_ + "/absent: No such file or directory: ");
}

}  // namespace
}  // namespace qv::git
