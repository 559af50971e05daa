/*
 * Runs Git on top of a fake runner, so no git process starts and every answer is scripted. A test
 * stubs a command line with its output and, where wanted, a failure text, calls a Git method, then
 * checks the parsed result or the error wording. Where the command itself matters, the recorded
 * calls are read back for arguments, directory, extra environment and output mode.
 */
#include <gtest/gtest.h>

#include "git/git.h"
#include "testkit/fake_git_runner.h"

namespace qv::git {
namespace {

// Git shares the runner, so stubs added later through runner still reach it. The member order
// matters: runner must be initialised before git, whose initialiser uses it.
struct FakeGit {
  std::shared_ptr<testkit::FakeGitRunner> runner = std::make_shared<testkit::FakeGitRunner>();
  Git git{runner};
};

TEST(DefaultRemote, PrefersOriginElseTheFirstListed) {
  struct Case {
    const char* listing;
    const char* want;  // nullptr: "no remotes found"
  };
  // origin wins wherever it is listed, but only as a whole name: origin-old is chosen for being
  // first, not for its prefix. Blank lines do not count as remotes, so "\n\n" is the same as no
  // output.
  const Case cases[] = {
      {"upstream\norigin\n", "origin"},
      {"origin\nupstream\n", "origin"},
      {"upstream\nfork\n", "upstream"},
      {"origin-old\norigins\n", "origin-old"},
      {"", nullptr},
      {"\n\n", nullptr},
  };
  for (const Case& c : cases) {
    FakeGit f;
    f.runner->stub("remote", c.listing);
    auto r = f.git.defaultRemote();
    if (c.want) {
      ASSERT_TRUE(r.ok()) << c.listing;
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), "no remotes found");
    }
  }
}

TEST(GitQueries, FailuresCarryTheirOwnWording) {
  FakeGit f;
  // The third argument makes the command fail with that text. Some queries below pass it through
  // unchanged, others put their own words in front.
  f.runner->stub("remote", "", "exit status 128");
  f.runner->stub("branch --show-current", "", "exit status 128");
  f.runner->stub("rev-parse --show-toplevel", "", "exit status 128");
  f.runner->stub("remote get-url origin", "", "exit status 2");
  f.runner->stub("rev-parse --git-dir", "", "exit status 128");

  EXPECT_EQ(f.git.remotes().error().message(), "exit status 128");
  EXPECT_EQ(f.git.defaultRemote().error().message(), "exit status 128");
  EXPECT_EQ(f.git.currentRepo().error().message(), "exit status 128");
  EXPECT_EQ(f.git.currentBranch().error().message(), "failed to get current branch: exit status 128");
  auto root = f.git.rootDir();
  EXPECT_EQ(root.error().message(), "not in a git repository");
  // rootDir replaces the runner's error instead of wrapping it, so neither the text nor the cause
  // mentions the exit status.
  EXPECT_EQ(root.error().cause(), nullptr);
  EXPECT_EQ(f.git.remoteURL("origin").error().message(), "failed to get remote URL: exit status 2");
  EXPECT_FALSE(f.git.isRepo());
}

TEST(GitQueries, TrimOutputAndUseStandardOutputOnly) {
  FakeGit f;
  f.runner->stub("branch --show-current", "  feature/x \n");
  f.runner->stub("rev-parse --show-toplevel", "/src/proj\n");
  // The stray space before origin and the blank lines must vanish: two names are expected from
  // this output.
  f.runner->stub("remote", "\n origin\nupstream\n\n");
  f.runner->stub("rev-parse --git-dir", ".git\n");
  EXPECT_EQ(*f.git.currentBranch(), "feature/x");
  EXPECT_EQ(*f.git.rootDir(), "/src/proj");
  EXPECT_EQ(*f.git.remotes(), (std::vector<std::string>{"origin", "upstream"}));
  EXPECT_TRUE(f.git.isRepo());
  // Queries take standard output alone, so a warning on standard error cannot end up in a branch
  // name or path. They also run in the current directory with no added variables.
  for (const auto& call : f.runner->calls()) {
    EXPECT_EQ(call.mode, OutputMode::Stdout);
    EXPECT_TRUE(call.dir.empty());
    EXPECT_TRUE(call.extraEnv.empty());
  }
}

TEST(CurrentRepo, ParsesTheDefaultRemotesAddress) {
  FakeGit f;
  f.runner->stub("remote", "upstream\norigin\n");
  f.runner->stub("remote get-url origin", "git@quarvel.com:me/tool.git\n");
  auto r = f.git.currentRepo();
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->owner + "/" + r->name + "@" + r->host, "me/tool@quarvel.com");

  // Stubbing the same command again replaces its answer. A local path has no host or owner to
  // extract, so it is refused and quoted in the error.
  f.runner->stub("remote get-url origin", "/srv/git/tool.git\n");
  EXPECT_EQ(f.git.currentRepo().error().message(), "invalid repository format: /srv/git/tool.git");
}

TEST(CloneWithProtocol, BuildsTheCloneCommandLine) {
  struct Case {
    Repo repo;
    const char* dir;
    const char* protocol;
    int depth;
    std::vector<std::string> want;
  };
  // An empty host becomes quarvel.com and an empty protocol means https. Depths 0 and -1 add no
  // --depth, while 1 does. A directory that starts with a dash gets ./ in front, so git cannot
  // read it as an option.
  const Case cases[] = {
      {{"o", "r", ""}, "", "https", 0, {"clone", "--", "https://quarvel.com/o/r.git"}},
      {{"o", "r", "h.example"}, "", "ssh", -1, {"clone", "--", "git@h.example:o/r.git"}},
      {{"o", "r", ""}, "work", "ssh", 1, {"clone", "--depth", "1", "--", "git@quarvel.com:o/r.git", "work"}},
      {{"o", "r", ""}, "--upload-pack=touch x", "", 0,
       {"clone", "--", "https://quarvel.com/o/r.git", "./--upload-pack=touch x"}},
  };
  for (const Case& c : cases) {
    FakeGit f;
    std::string cmd;
    // The stub is keyed by the arguments joined with spaces, which hides where one argument ends;
    // the args vector is therefore compared as well.
    for (const auto& a : c.want) cmd += (cmd.empty() ? "" : " ") + a;
    f.runner->stub(cmd, "Cloning into 'r'...\n");
    EXPECT_TRUE(f.git.cloneWithProtocol(c.repo, c.dir, c.protocol, c.depth).ok());
    ASSERT_EQ(f.runner->calls().size(), 1u);
    EXPECT_EQ(f.runner->calls()[0].args, c.want);
    EXPECT_EQ(f.runner->calls()[0].mode, OutputMode::Combined);
  }
}

TEST(RunInDirWithEnv, ReportsArgumentsFailureAndOutput) {
  FakeGit f;
  // Combined output is appended to the message as it came, final newline included, while the bare
  // exit status stays reachable as the cause.
  f.runner->stub("push -u origin main", "remote: denied\nerror: failed to push\n", "exit status 1");
  auto r = f.git.runInDirWithEnv("/w", {{"GIT_SSH_COMMAND", "ssh -i k"}}, {"push", "-u", "origin", "main"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "git push -u origin main: exit status 1: remote: denied\nerror: failed to push\n");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->message(), "exit status 1");
  const Invocation& call = f.runner->calls().at(0);
  EXPECT_EQ(call.dir, "/w");
  EXPECT_EQ(call.extraEnv.at("GIT_SSH_COMMAND"), "ssh -i k");
  EXPECT_EQ(call.mode, OutputMode::Combined);

  f.runner->stub("status --porcelain", " M a.txt\n");
  // Output is returned untrimmed here: in porcelain status the leading space is a column of its
  // own.
  EXPECT_EQ(*f.git.runWithEnv({}, {"status", "--porcelain"}), " M a.txt\n");
}

TEST(MergedEnvironment, ExtraVariablesReplaceInheritedOnes) {
  char a[] = "A=1", b[] = "B=2", c[] = "NOEQUALS", d[] = "BB=5";
  char* base[] = {a, b, c, d, nullptr};
  // Names are matched whole, so B=2 is dropped but BB=5 stays, and an entry without an equals sign
  // passes through. Extra variables follow the inherited ones, and D keeps the second equals sign
  // as part of its value.
  auto env = mergedEnvironment(base, {{"B", "3"}, {"D", "x=y"}});
  EXPECT_EQ(env, (std::vector<std::string>{"A=1", "NOEQUALS", "BB=5", "B=3", "D=x=y"}));
}

}  // namespace
}  // namespace qv::git
