// Repositories told with the built qv, the real git and the local test
// service's bare repositories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;
// The fixture registers this token for rosa and then pipes the same value into `auth login`, so
// registration has to come before the login.
constexpr const char* kRepoToken = "qvt_rosa_91b2c4";

// Every story starts from its own session: qv logged in as rosa, tom's two repositories seeded,
// and an empty directory as the working directory. Failures in the constructors are reported with
// EXPECT, because ASSERT returns from the function and GoogleTest does not allow that in a
// constructor.
class RepoStoryTest : public ::testing::Test {
 protected:
  // The counts in the tests rest on this seed. A repository with `"git": true` starts with a
  // commit of its own, so main of tom/cups has three commits: that one, the saucer and the glaze.
  // The branch dev starts from main and adds handle.txt, which main lacks.
  RepoStoryTest() {
    s.service().addUser("rosa", kRepoToken, "Rosa");
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "users": [{"login": "tom", "token": "qvt_tom_1"}],
      "repos": [{"owner": "tom", "name": "cups", "git": true, "description": "Cups and saucers"},
                {"owner": "tom", "name": "pots", "git": true}],
      "branches": [{"repo": "tom/cups", "name": "main", "commits": [
                      {"message": "Add saucer\n\nWith a rim.", "author": "tom", "files": {"saucer.txt": "round\n"}},
                      {"message": "Glaze the cup", "author": "rosa", "files": {"README.md": "# cups\nglazed\n"}}]},
                   {"repo": "tom/cups", "name": "dev", "from": "main", "commits": [
                      {"message": "Handle", "files": {"handle.txt": "curved\n"}}]}]})")));
    EXPECT_EQ(s.run({"auth", "login", "--with-token"}, std::string(kRepoToken) + "\n").exitCode, 0);
    // Set after the login. Clones given a relative name land in this directory, which is where
    // `work.file()` looks for them.
    s.cwd = work.path();
  }

  // qv with git sent to the service's bare repositories.
  RunResult qv(const std::vector<std::string>& args, GitHttps https = GitHttps::Rewrite) {
    // The empty braces are standard input: qv gets no text and no terminal. Tests that must answer
    // a prompt use `runPty` instead.
    return s.run(args, {}, s.gitEnv(https));
  }
  // For steps that must succeed. A nonzero exit fails the test with qv's stderr but does not stop
  // it, and the result is still returned, so checks on the output run too. Steps meant to fail go
  // through `qv()`.
  RunResult ok(const std::vector<std::string>& args, GitHttps https = GitHttps::Rewrite) {
    RunResult r = qv(args, https);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }

  QvSession s;
  testkit::TempDir work;
};

// Each clone goes to a directory of its own, so one address form cannot pass on files left by
// another.
TEST_F(RepoStoryTest, CloneOverHttpsAndSshWithDepthBranchAndDirectory) {
  RunResult plain = ok({"repo", "clone", "tom/cups"});
  EXPECT_EQ(plain.out, "✓ Cloned repository tom/cups\n");
  EXPECT_NE(plain.err.find("Cloning into 'cups'"), std::string::npos) << plain.err;  // git's own words
  // This is the README as the last commit on main wrote it, so the tip of the default branch was
  // checked out.
  EXPECT_EQ(testkit::readFile(work.file("cups/README.md")), "# cups\nglazed\n");
  EXPECT_EQ(s.git(work.file("cups"), {"rev-parse", "--is-shallow-repository"}), "false\n");

  // git makes no shallow clone of a local path: depth goes over the service's HTTPS.
  ok({"repo", "clone", "https://quarvel.com/tom/cups.git", "shallow", "--depth", "1", "--branch", "dev"},
     GitHttps::Served);
  EXPECT_EQ(s.git(work.file("shallow"), {"rev-parse", "--is-shallow-repository"}), "true\n");
  EXPECT_EQ(s.git(work.file("shallow"), {"branch", "--show-current"}), "dev\n");
  // Only dev has handle.txt, so the right files were checked out, not just a branch of the right
  // name.
  EXPECT_TRUE(fs::exists(work.file("shallow/handle.txt")));
  ok({"repo", "clone", "git@quarvel.com:tom/cups.git", "viassh", "-b", "dev"});
  EXPECT_EQ(s.git(work.file("viassh"), {"branch", "--show-current"}), "dev\n");

  // owner/repo over SSH from the configured protocol; a directory that looks
  // like an option is a directory.
  RunResult ssh = s.run({"repo", "clone", "tom/pots", "--", "--upload-pack=touch pwned"}, {},
                        [&] { Env e = s.gitEnv(); e["QV_GIT_PROTOCOL"] = "ssh"; return e; }());
  ASSERT_EQ(ssh.exitCode, 0) << ssh.err;
  // A README inside the oddly named directory shows that git took the whole argument as a path.
  // Read as the `--upload-pack` option, it would have run `touch pwned` and left that file in the
  // working directory.
  EXPECT_TRUE(fs::exists(work.file("--upload-pack=touch pwned/README.md")));
  EXPECT_FALSE(fs::exists(work.file("pwned")));

  // qv exits with its own code 1 and quotes git's 128 in the message, so a script sees qv's code
  // rather than git's.
  RunResult missing = qv({"repo", "clone", "tom/none"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Error: failed to clone repository: exit status 128"), std::string::npos) << missing.err;
}

TEST_F(RepoStoryTest, ForkWithAndWithoutClone) {
  RunResult fork = ok({"repo", "fork", "tom/pots"});
  EXPECT_EQ(fork.out, "✓ Forked repository rosa/pots\n  https://quarvel.com/rosa/pots\n");
  // Without `--clone` the fork exists on the service alone and the working directory stays
  // untouched.
  EXPECT_FALSE(fs::exists(work.file("pots")));

  RunResult cloned = ok({"repo", "fork", "https://quarvel.com/tom/cups", "--clone"});
  EXPECT_EQ(cloned.out,
            "✓ Forked repository rosa/cups\n  https://quarvel.com/rosa/cups\n✓ Cloned fork to ./cups\n");
  EXPECT_EQ(s.git(work.file("cups"), {"log", "-1", "--format=%s"}), "Glaze the cup\n");
  // The fork has both of the source's branches, not just the default one. Git sorts this listing
  // and indents each line by two spaces.
  EXPECT_EQ(s.git(work.file("cups"), {"branch", "-r"}), "  origin/HEAD -> origin/main\n  origin/dev\n  origin/main\n");

  // The count belongs to the source and stands at 1 here, since the earlier fork was of tom/pots.
  // It is read before the second attempt on tom/cups.
  Json source = Json::parse(ok({"repo", "view", "tom/cups", "--json"}).out);
  EXPECT_EQ(source["forks_count"], 1);
  // rosa already has a fork of tom/cups, so asking again is an error with exit code 5. With
  // `--json` the error is still plain text on stderr.
  RunResult again = qv({"repo", "fork", "tom/cups", "--json"});
  EXPECT_EQ(again.exitCode, 5);
  EXPECT_TRUE(again.err.starts_with("Error: failed to fork repository: ")) << again.err;
}

TEST_F(RepoStoryTest, CreateViewAndListInEveryLayout) {
  RunResult made = ok({"repo", "create", "tool", "-d", "Workshop kit"});
  EXPECT_EQ(made.out, "✓ Created repository rosa/tool\n  https://quarvel.com/rosa/tool\n");
  // One repository is private and one is not, so the visibility filter below has something to keep
  // and something to drop.
  ok({"repo", "create", "vault", "--private", "--json"});

  RunResult view = ok({"repo", "view", "rosa/tool"});
  // The comparison stops at `ID: ` because the service assigns the number that follows.
  EXPECT_TRUE(view.out.starts_with("\nrosa/tool\n  Workshop kit\n\n  ID: ")) << view.out;
  EXPECT_NE(view.out.find("  Default branch: main\n\n  https://quarvel.com/rosa/tool\n\n"), std::string::npos)
      << view.out;
  // The new repository has a first commit to clone.
  ok({"repo", "clone", "rosa/tool"});
  EXPECT_TRUE(fs::exists(work.file("tool/README.md")));

  RunResult simple = ok({"repo", "list"});
  EXPECT_NE(simple.out.find("rosa/tool"), std::string::npos) << simple.out;
  EXPECT_NE(simple.out.find("rosa/vault"), std::string::npos) << simple.out;
  RunResult table = ok({"repo", "list", "--format", "table"});
  // The exact table layout is left open: it has to differ from the default listing and still name
  // the repositories.
  EXPECT_NE(table.out, simple.out);
  EXPECT_NE(table.out.find("rosa/vault"), std::string::npos) << table.out;
  Json priv = Json::parse(ok({"repo", "list", "--visibility", "private", "--json"}).out);
  ASSERT_EQ(priv.size(), 1u);
  EXPECT_EQ(priv[0]["full_name"], "rosa/vault");
  // rosa owns two repositories at this point, so a single entry shows that `-L` limits the
  // listing.
  EXPECT_EQ(Json::parse(ok({"repo", "list", "-L", "1", "--format", "json"}).out).size(), 1u);
  Json org = Json::parse(ok({"repo", "list", "--owner", "tom", "--json"}).out);
  EXPECT_EQ(org.size(), 2u);
  // An owner without repositories is not an error: `ok()` requires exit code 0 and the message
  // goes to stdout.
  EXPECT_EQ(ok({"repo", "list", "--owner", "nobody"}).out, "No repositories found\n");
}

TEST_F(RepoStoryTest, LogAndStats) {
  RunResult log = ok({"repo", "log", "-R", "tom/cups"});
  std::vector<std::string> lines;
  // Splits at newlines, with `i` at the start of a line and `j` at its end. For "a\nb\n" the pairs
  // are 0,1 and 2,3, then the search from 4 finds nothing and the loop ends. Text after the last
  // newline would be dropped.
  for (size_t i = 0, j; (j = log.out.find('\n', i)) != std::string::npos; i = j + 1) lines.push_back(log.out.substr(i, j - i));
  ASSERT_EQ(lines.size(), 3u) << log.out;
  EXPECT_TRUE(lines[0].ends_with("  Glaze the cup")) << lines[0];
  // The seeded message continues with "With a rim." after a blank line. The log shows the subject
  // alone; printing the body would also break the count of three lines.
  EXPECT_TRUE(lines[1].ends_with("  Add saucer")) << lines[1];
  // Hash and date differ from run to run, so the width is compared: 8 for the hash, 10 for the
  // date, 13 for the subject and two gaps of 2 make 35.
  EXPECT_EQ(lines[0].size(), std::string("01234567  2026-01-01  Glaze the cup").size()) << lines[0];

  // dev also contains main's commits, so the single result comes from the `--file` filter and not
  // from the branch choice.
  Json dev = Json::parse(ok({"repo", "log", "-R", "tom/cups", "-b", "dev", "--file", "handle.txt", "--json"}).out);
  ASSERT_EQ(dev.size(), 1u);
  EXPECT_EQ(dev[0]["commit"]["message"], "Handle");
  // At one commit a page, three commits fill pages 1 to 3. Page 9 lies past the end, which gives a
  // message and exit code 0.
  EXPECT_EQ(ok({"repo", "log", "-R", "tom/cups", "-L", "1", "--page", "9"}).out, "No commits found\n");

  RunResult stats = ok({"repo", "stats", "-R", "tom/cups", "-b", "main"});
  EXPECT_TRUE(stats.out.starts_with("\nTotal commits: 3\n\nBy Author:\n\nAuthor ")) << stats.out;
  // Of main's three commits rosa wrote one, "Glaze the cup". The statistics give her display name,
  // Rosa, not her login.
  Json mine = Json::parse(ok({"repo", "stats", "-R", "tom/cups", "-b", "main", "--only-self", "--json"}).out);
  EXPECT_EQ(mine["total"], 1);
  EXPECT_EQ(mine["statistics"][0]["author"], "Rosa");
  RunResult unknown = qv({"repo", "stats", "-R", "tom/cups", "-b", "nope"});
  EXPECT_EQ(unknown.exitCode, 3);
}

TEST_F(RepoStoryTest, DeleteAsksForTheNameOnATerminalAndRefusesWithoutOne) {
  ok({"repo", "create", "scratch"});
  // The path is kept in a variable so that it can still be checked once the repository is gone.
  const std::string bare = s.service().gitDir("rosa/scratch");
  ASSERT_TRUE(fs::exists(bare));

  RunResult piped = qv({"repo", "delete", "rosa/scratch"});
  EXPECT_EQ(piped.exitCode, 2);
  EXPECT_EQ(piped.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");

  // The prompt wants the bare name, so the full `rosa/scratch` counts as a wrong answer. This
  // attempt has to precede the successful one, as it checks that the repository survives.
  RunResult wrong = s.runPty({"repo", "delete", "rosa/scratch"}, {{"Type the repository name to confirm: ", "rosa/scratch\n"}});
  EXPECT_EQ(wrong.exitCode, 2) << wrong.out;
  EXPECT_TRUE(fs::exists(bare));

  RunResult typed = s.runPty({"repo", "delete", "rosa/scratch"}, {{"Type the repository name to confirm: ", "scratch\n"}});
  EXPECT_EQ(typed.exitCode, 0) << typed.out;
  EXPECT_NE(typed.out.find("! This will delete rosa/scratch permanently."), std::string::npos) << typed.out;
  EXPECT_NE(typed.out.find("✗ Deleted repository rosa/scratch"), std::string::npos) << typed.out;
  EXPECT_FALSE(fs::exists(bare));
  RunResult gone = qv({"repo", "view", "rosa/scratch"});
  EXPECT_EQ(gone.exitCode, 3);
  EXPECT_TRUE(gone.err.starts_with("Error: repository rosa/scratch not found")) << gone.err;
}

// Adds a source and a target to the base fixture. rosa's docs/ and tom's content/docs/ hold the
// same two files, so a sync finds nothing to do until a test edits the working copy.
class RepoSyncStoryTest : public RepoStoryTest {
 protected:
  RepoSyncStoryTest() {
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "rosa", "name": "src", "git": true}, {"owner": "tom", "name": "site", "git": true}],
      "branches": [{"repo": "rosa/src", "name": "main", "commits": [{"message": "Docs",
                      "files": {"docs/a.md": "alpha\n", "docs/sub/b.md": "beta\n"}}]},
                   {"repo": "tom/site", "name": "main", "commits": [{"message": "Docs copy",
                      "files": {"content/docs/a.md": "alpha\n", "content/docs/sub/b.md": "beta\n"}}]}]})")));
    wc = s.workingCopy("rosa/src");
    // Replaces the directory set by the base fixture: qv now runs inside the clone of rosa/src,
    // against which `--source-dir docs` is resolved.
    s.cwd = wc;
    tmp = work.path() + "/tmp";
    fs::create_directory(tmp);
  }
  // A sync run: the working copy's own address stays as written (served
  // HTTPS), the target's SSH address goes to the bare repository.
  RunResult sync(std::vector<std::string> extra) {
    // The target directory is given with a leading slash on purpose; the results are expected to
    // name it `content/docs`. Options in `extra` go at the end.
    std::vector<std::string> args{"repo", "sync", "--target-repo", "tom/site", "--source-dir", "docs",
                                  "--target-dir", "/content/docs"};
    args.insert(args.end(), extra.begin(), extra.end());
    Env e = s.gitEnv(GitHttps::Served);
    // Points temporary files at a directory of the test's own, so that `tmpEmpty()` can tell
    // whether a sync left anything behind.
    e["TMPDIR"] = tmp;
    return s.run(args, {}, e);
  }
  bool tmpEmpty() const { return fs::is_empty(tmp); }

  std::string wc, tmp;
};

TEST_F(RepoSyncStoryTest, NoChangeThenChangesBecomeAPullRequest) {
  // Passes without `--yes` and without a terminal, because confirmation is asked for only when
  // there is something to sync.
  RunResult same = sync({});
  ASSERT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.out, "- No changes to sync for docs -> tom/site/content/docs\n");
  EXPECT_TRUE(tmpEmpty());

  testkit::writeFile(wc + "/docs/a.md", "alpha two\n");
  ::mkdir((wc + "/docs/sub/.git").c_str(), 0755);
  testkit::writeFile(wc + "/docs/sub/.git/config", "not for copying\n");
  RunResult changed = sync({"--yes", "--json"});
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  Json j = Json::parse(changed.out);
  // The name is built from the source: `rosa/src` with a dash for its slash, then the branch
  // `main`, then the directory `docs`.
  const std::string branch = "sync/rosa-src/main/docs";
  EXPECT_EQ(j["sync_branch"], branch);
  EXPECT_EQ(j["target_dir"], "content/docs");
  EXPECT_EQ(j["changed"], true);
  EXPECT_EQ(j["pr_number"], 1);
  EXPECT_EQ(j["pr_url"], "https://quarvel.com/tom/site/pulls/1");
  EXPECT_TRUE(tmpEmpty());

  const std::string bare = s.service().gitDir("tom/site");
  EXPECT_EQ(s.git(bare, {"show", branch + ":content/docs/a.md"}), "alpha two\n");
  // The full listing shows that the unchanged b.md was kept and that nothing from the nested .git
  // directory was copied. README.md comes from the target's own first commit.
  EXPECT_EQ(s.git(bare, {"ls-tree", "-r", "--name-only", branch}), "README.md\ncontent/docs/a.md\ncontent/docs/sub/b.md\n");
  EXPECT_EQ(s.git(bare, {"log", "-1", "--format=%s", branch}), "sync: docs -> site/content/docs\n");
  Json pr = Json::parse(ok({"pr", "view", "1", "-R", "tom/site", "--json"}).out);
  EXPECT_EQ(pr["head"]["ref"], branch);
  EXPECT_EQ(pr["base"]["ref"], "main");
  // The working copy is as the user left it.
  EXPECT_EQ(s.git(wc, {"status", "--porcelain"}), " M docs/a.md\n");
  // The nested .git was skipped while copying, not removed from the user's directory.
  EXPECT_EQ(testkit::readFile(wc + "/docs/sub/.git/config"), "not for copying\n");
}

TEST_F(RepoSyncStoryTest, AnExistingSyncBranchOnlyMovesForward) {
  const std::string bare = s.service().gitDir("tom/site");
  const std::string branch = "sync/rosa-src/main/docs";
  s.git(bare, {"branch", branch, "main"});  // left behind by a sync that was merged
  testkit::writeFile(wc + "/docs/a.md", "alpha two\n");
  RunResult forward = sync({"--yes"});
  ASSERT_EQ(forward.exitCode, 0) << forward.err;
  EXPECT_EQ(s.git(bare, {"show", branch + ":content/docs/a.md"}), "alpha two\n");

  // The raw string is cut in two to insert the branch name unescaped, which works because the name
  // has no quotes or backslashes. The seed puts a commit by tom on top of the one the sync made.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"branches": [{"repo": "tom/site", "name": ")" + branch + R"(",
    "commits": [{"message": "Tom's note", "author": "tom", "files": {"content/docs/note.md": "note\n"}}]}]})")));
  const std::string tomsTip = s.service().branchSha("tom/site", branch);
  // Another edit is needed here, or the next run could end with nothing to sync before it reached
  // tom's commit.
  testkit::writeFile(wc + "/docs/a.md", "alpha three\n");
  RunResult refused = sync({"--yes"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "Error: branch " + branch +
                             " already exists on tom/site with commits this sync did not make; delete it or choose "
                             "another branch\n");
  EXPECT_EQ(s.service().branchSha("tom/site", branch), tomsTip);
  // The single request is from the first sync. The refused run opened no pull request.
  EXPECT_EQ(s.service().requests("POST", "/api/v5/repos/tom/site/pulls").size(), 1u);
  EXPECT_TRUE(tmpEmpty());
}

TEST_F(RepoSyncStoryTest, RefusedTargetsTouchNothing) {
  // These stand for a path that leaves the repository, one inside its .git directory and the
  // repository root itself. The arguments are spelled out because `sync()` fixes its own
  // `--target-dir`.
  for (const char* dir : {"../outside", ".git/hooks", "."}) {
    std::vector<std::string> args{"repo", "sync", "--target-repo", "tom/site", "--source-dir", "docs",
                                  "--target-dir", dir, "--yes"};
    RunResult r = qv(args, GitHttps::Served);
    EXPECT_NE(r.exitCode, 0) << dir;
    EXPECT_TRUE(r.err.starts_with("Error: target directory must ")) << r.err;
  }
  RunResult noTerminal = sync({});  // nothing changed yet: no question
  EXPECT_EQ(noTerminal.exitCode, 0) << noTerminal.err;
  testkit::writeFile(wc + "/docs/c.md", "gamma\n");
  RunResult unconfirmed = sync({});
  EXPECT_EQ(unconfirmed.exitCode, 2);
  EXPECT_EQ(unconfirmed.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_TRUE(tmpEmpty());
  // No sync branch exists in the target, so neither the refused directories nor the unconfirmed
  // run pushed anything.
  EXPECT_EQ(s.git(s.service().gitDir("tom/site"), {"branch", "--list", "sync/*"}), "");
}

}  // namespace
}  // namespace qv::e2e
