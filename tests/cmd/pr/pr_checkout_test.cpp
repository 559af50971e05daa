/*
 * Runs `pr checkout` in process with scripted HTTP and git answers, then compares output, exit
 * codes and the exact git command lines. A successful run goes in one order: read the pull
 * request, check its values, fetch the head, compare FETCH_HEAD with the head commit, move or
 * create the local branch, check it out, then write its upstream settings. Failure cases stop that
 * chain at one step and check which git call came last, or that there was none. The helpers script
 * the steps shared by the tests; a test adds stubs of its own for the fetch and for whatever moves
 * the branch.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

// The tests register a response for this path again before each further run on the same runner.
const std::string kPr7 = "/api/v5/repos/o/r/pulls/7";
// Both are full 40-digit commit names and differ from the first digit on, so neither can pass for
// an abbreviation of the other.
const std::string kSha = "0123456789abcdef0123456789abcdef01234567";
const std::string kOtherSha = "fedcba9876543210fedcba9876543210fedcba98";

// A pull request whose head is `ref` in `headRepo` (absent when empty) at `sha`.
Json prJson(const std::string& ref, const std::string& headRepo = "o/r",
            const std::string& cloneUrl = "https://quarvel.com/o/r.git", const std::string& sha = kSha) {
  // The ref is the bare branch name, without refs/heads/; the command has to add that prefix
  // itself when it fetches.
  Json head{{"ref", ref}, {"sha", sha}};
  // Without a head repository the whole "repo" key is missing, not null or empty. Only the HTTP
  // address is set here; a test that needs an SSH address adds it to the result.
  if (!headRepo.empty()) head["repo"] = Json{{"full_name", headRepo}, {"http_url_to_repo", cloneUrl}};
  return Json{{"id", 70}, {"number", 7}, {"title", "Feature"}, {"head", head}};
}

// git's answers after a fetch: the fetched tip, the branch in use and the
// local branch's current commit (absent when empty).
void stubAfterFetch(testkit::CmdRunner& r, const std::string& local, const std::string& tip = kSha,
                    const std::string& current = "main", const std::string& before = {}) {
  // The newline is part of git's real output. The expected update-ref lines hold the commit
  // without it, so the command must trim the answer before it compares or reuses it.
  r.git->stub("rev-parse --verify --quiet FETCH_HEAD^{commit}", tip + "\n");
  r.git->stub("branch --show-current", current + "\n");
  // A failing rev-parse with no output is how git reports that the ref does not exist. This branch
  // leads to creation, the other one to an ancestor check against `before`.
  if (before.empty()) r.git->stub("rev-parse --verify --quiet refs/heads/" + local, "", "exit status 1");
  else r.git->stub("rev-parse --verify --quiet refs/heads/" + local, before + "\n");
}

// git's answers to the upstream settings of `local`.
void stubTracking(testkit::CmdRunner& r, const std::string& local) {
  // The final * accepts whatever value is written, so a wrong upstream would not fail at the stub.
  // Tests that care about the value compare it through commands() afterwards.
  r.git->stub("config --end-of-options branch." + local + ".remote *", "");
  r.git->stub("config --end-of-options branch." + local + ".merge *", "");
}

// The full path for a branch in the same repository, first with a new local branch and then with
// an existing one under another name. The first half pins the complete command list, so an added,
// dropped or reordered git call fails here.
TEST(PrCheckout, FetchesTheHeadByItsFullNameAndShowsGitsOwnMessages) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kPr7, 200, prJson("feature/login"));
  r.git->stub("fetch --end-of-options origin refs/heads/feature/login", "", std::nullopt,
              "From quarvel.com:o/r\n * branch feature/login -> FETCH_HEAD\n");
  stubAfterFetch(r, "feature/login");
  // The space at the end stands for an empty last argument, the expected old value. To update-ref
  // an empty old value means the ref must not exist yet, so a branch created since the rev-parse
  // is not overwritten.
  r.git->stub("update-ref -m qv pr checkout refs/heads/feature/login " + kSha + " ", "");
  // The closing -- tells git that the name before it is a branch and not a path, which matters
  // when a file has the same name.
  r.git->stub("checkout feature/login --", "", std::nullopt, "Switched to branch 'feature/login'\n");
  stubTracking(r, "feature/login");
  auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Only the command's own line goes to stdout. Git's progress text arrives on stderr unchanged
  // and in call order, fetch before checkout.
  EXPECT_EQ(res.out, "✓ Checked out PR #7 to branch feature/login\n");
  EXPECT_EQ(res.err,
            "From quarvel.com:o/r\n * branch feature/login -> FETCH_HEAD\nSwitched to branch 'feature/login'\n");
  // Nothing local moves before the fetched commit is checked; a new branch
  // is made only if it still does not exist.
  EXPECT_EQ(r.git->commands(), (std::vector<std::string>{
                                   "fetch --end-of-options origin refs/heads/feature/login",
                                   "rev-parse --verify --quiet FETCH_HEAD^{commit}",
                                   "branch --show-current",
                                   "rev-parse --verify --quiet refs/heads/feature/login",
                                   "update-ref -m qv pr checkout refs/heads/feature/login " + kSha + " ",
                                   "checkout feature/login --",
                                   "config --end-of-options branch.feature/login.remote origin",
                                   "config --end-of-options branch.feature/login.merge refs/heads/feature/login",
                               }));
  // A fetch from origin runs under the user's own git settings; the protocol limit is kept for
  // addresses taken from the response.
  EXPECT_TRUE(r.git->calls()[0].extraEnv.empty());

  // --branch names the local branch; an existing one moves only forward.
  r.http->respondJson("GET", kPr7, 200, prJson("feature/login"));
  // Here the local branch exists at kOtherSha while main is in use, so the branch can be moved by
  // update-ref without touching the working tree. The fetch stub from the first run still answers.
  stubAfterFetch(r, "mine", kSha, "main", kOtherSha);
  // Success means kOtherSha is an ancestor of kSha, so moving the branch loses no commits.
  r.git->stub("merge-base --is-ancestor " + kOtherSha + " " + kSha, "");
  // The old value is now the commit read earlier. If the branch has moved in between, git refuses
  // the update instead of dropping the newer commits.
  r.git->stub("update-ref -m qv pr checkout refs/heads/mine " + kSha + " " + kOtherSha, "");
  r.git->stub("checkout mine --", "");
  stubTracking(r, "mine");
  auto mine = r.run({"pr", "checkout", "7", "-R", "o/r", "--branch", "mine"});
  ASSERT_EQ(mine.exitCode, 0) << mine.err;
  EXPECT_EQ(mine.out, "✓ Checked out PR #7 to branch mine\n");
  // The merge setting names the head branch on the remote, feature/login, and not the local name,
  // mine.
  EXPECT_EQ(r.git->commands().back(), "config --end-of-options branch.mine.merge refs/heads/feature/login");
}

// Decides where the fetch goes. A head repository with another full name is fetched by its own
// address, and the comparison is case-sensitive: o/R counts as a fork of o/r. Without a head
// repository the fetch goes to origin.
TEST(PrCheckout, AForkIsFetchedFromItsOwnRepositoryWithOnlyHttpsAndSsh) {
  struct Case {
    const char* name;
    Json pr;
    // The exact command expected as the first git call, which shows both the chosen source and the
    // full ref name.
    std::string fetch;
    // True when the address comes from the pull request, which is when the fetch must carry the
    // protocol limit.
    bool remoteRules;
  } cases[] = {
      {"fork", prJson("main", "Me/r", "https://quarvel.com/Me/r.git"),
       "fetch --end-of-options https://quarvel.com/Me/r.git refs/heads/main", true},
      {"names differ only in case", prJson("main", "o/R", "git@quarvel.com:o/R.git"),
       "fetch --end-of-options git@quarvel.com:o/R.git refs/heads/main", true},
      {"no head repository", prJson("main", ""), "fetch --end-of-options origin refs/heads/main", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CmdRunner r;
    r.login();
    r.http->respondJson("GET", kPr7, 200, c.pr);
    r.git->stub(c.fetch, "");
    stubAfterFetch(r, "local");
    r.git->stub("update-ref -m qv pr checkout refs/heads/local " + kSha + " ", "");
    r.git->stub("checkout local --", "");
    // Exit status 1 with no output is git's answer when no key matches, so no remote has an
    // address yet and the fork cases go on to add one.
    r.git->stub(R"(config --get-regexp ^remote\..*\.url$)", "", "exit status 1");
    r.git->stub("remote add --end-of-options * *", "");
    // The remote is named after the head repository's owner: Me for Me/r and o for o/R. The case
    // without a head repository uses neither.
    for (const char* tracking : {"refs/remotes/Me/main", "refs/remotes/o/main"})
      r.git->stub("update-ref -m qv pr checkout " + std::string(tracking) + " " + kSha, "");
    stubTracking(r, "local");
    auto res = r.run({"pr", "checkout", "7", "-R", "o/r", "-b", "local"});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(r.git->commands().front(), c.fetch);
    // GIT_ALLOW_PROTOCOL is git's own colon-separated list of permitted transports; others are
    // refused. An address like git@host:path runs over ssh, so the second case fits the list as
    // well.
    const git::EnvMap expected = c.remoteRules ? git::EnvMap{{"GIT_ALLOW_PROTOCOL", "https:ssh"}} : git::EnvMap{};
    EXPECT_EQ(r.git->calls().front().extraEnv, expected);
  }

  // A failed fetch is the end: origin is never asked for a fork's branch.
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kPr7, 200, prJson("main", "Me/r", "https://quarvel.com/Me/r.git"));
  r.git->stub("fetch --end-of-options https://quarvel.com/Me/r.git refs/heads/main", "", "exit status 128",
              "fatal: couldn't find remote ref refs/heads/main\n");
  auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(res.err, "fatal: couldn't find remote ref refs/heads/main\nError: failed to fetch branch: exit status 128\n");
  // One call means there was neither a second fetch nor a look at FETCH_HEAD, which could still
  // hold the result of an earlier fetch.
  EXPECT_EQ(r.git->calls().size(), 1u);
}

// Covers the comparison between the commit named by the pull request and the one that was fetched,
// first with a mismatch and then with a shortened commit name.
TEST(PrCheckout, AFetchedTipOtherThanTheHeadStopsBeforeAnyBranchMoves) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kPr7, 200, prJson("fix", "f/r", "https://quarvel.com/f/r.git"));
  r.git->stub("fetch --end-of-options https://quarvel.com/f/r.git refs/heads/fix", "");
  // The service says kSha but the fetched tip is kOtherSha, as when the branch is pushed to
  // between the two reads.
  stubAfterFetch(r, "fix", kOtherSha);
  auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(res.err, "Error: fetched branch does not match the pull request head (expected " + kSha + ", got " +
                         kOtherSha + ")\n");
  // The run ends right after reading the tip; even the question which branch is in use comes
  // later.
  EXPECT_EQ(r.git->commands().back(), "rev-parse --verify --quiet FETCH_HEAD^{commit}");

  // An abbreviated head SHA from the service is a prefix of the fetched one.
  r.http->respondJson("GET", kPr7, 200, prJson("fix", "f/r", "https://quarvel.com/f/r.git", "0123456789AB"));
  // The same rev-parse now answers kSha. The service's 0123456789AB has 12 digits and equals the
  // first 12 of kSha once case is ignored, so the comparison must not be case-sensitive.
  stubAfterFetch(r, "fix");
  // The branch is set to the full commit git reported, never to the short form from the service.
  r.git->stub("update-ref -m qv pr checkout refs/heads/fix " + kSha + " ", "");
  r.git->stub("checkout fix --", "");
  r.git->stub(R"(config --get-regexp ^remote\..*\.url$)", "", "exit status 1");
  r.git->stub("remote add --end-of-options f https://quarvel.com/f/r.git", "");
  // The fetch by address leaves no remote-tracking branch behind, so the command writes
  // refs/remotes/f/fix itself. No old value is given, so it may create the ref or overwrite it.
  r.git->stub("update-ref -m qv pr checkout refs/remotes/f/fix " + kSha, "");
  stubTracking(r, "fix");
  EXPECT_EQ(r.run({"pr", "checkout", "7", "-R", "o/r"}).exitCode, 0);
}

// Checking out the pull request again from its own branch brings the branch
// up to date when it only lags behind.
TEST(PrCheckout, AgainOnTheBranchInUseFastForwardsItOrNamesIt) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kPr7, 200, prJson("fix"));
  r.git->stub("fetch --end-of-options origin refs/heads/fix", "");
  // The branch in use is the target itself and stands at kOtherSha, behind the fetched tip.
  stubAfterFetch(r, "fix", kSha, "fix", kOtherSha);
  r.git->stub("merge-base --is-ancestor " + kOtherSha + " " + kSha, "");
  // A checked-out branch is moved by a merge, since update-ref would change the ref and leave the
  // index and files at the old commit. With --ff-only git refuses rather than create a merge
  // commit. Its stdout is passed on before the success line.
  r.git->stub("merge --ff-only --end-of-options " + kSha, "Updating fedcba9..0123456\nFast-forward\n");
  stubTracking(r, "fix");
  auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "Updating fedcba9..0123456\nFast-forward\n✓ Checked out PR #7 to branch fix\n");
  const auto moved = r.git->commands();
  // Guards the index below: with fewer than three commands, size() - 3 would wrap round, because
  // size_t is unsigned.
  ASSERT_GE(moved.size(), 3u);
  // Third from the end means that only the two upstream settings follow the merge; no checkout is
  // run for a branch already in use.
  EXPECT_EQ(moved[moved.size() - 3], "merge --ff-only --end-of-options " + kSha);
  EXPECT_EQ(moved.back(), "config --end-of-options branch.fix.merge refs/heads/fix");

  r.http->respondJson("GET", kPr7, 200, prJson("fix"));
  // Exit status 1 is git's plain "not an ancestor". The other stubs stay as they were, so this
  // answer alone turns the fast-forward into a refusal.
  r.git->stub("merge-base --is-ancestor " + kOtherSha + " " + kSha, "", "exit status 1");
  auto diverged = r.run({"pr", "checkout", "7", "-R", "o/r"});
  EXPECT_EQ(diverged.exitCode, 1);
  EXPECT_EQ(diverged.err,
            "Error: branch fix has commits that are not in the pull request; not updating it (delete it or use "
            "--branch)\n");
  // Nothing follows the ancestor check, so neither the branch nor its upstream settings have
  // changed.
  EXPECT_EQ(r.git->commands().back(), "merge-base --is-ancestor " + kOtherSha + " " + kSha);
}

// Names, commits and addresses that git could read as an option, a refspec or a command are
// refused before git runs at all. A bad value from the service exits with 1, a bad flag value from
// the user with 2.
TEST(PrCheckout, RefusedValuesNeverReachGit) {
  struct Case {
    const char* name;
    Json pr;
    // The head ref cases pass "-b ok" so that the local name is valid and the refusal can only
    // come from the head branch name.
    std::vector<std::string> extraArgs;
    std::string error;
    int exitCode;
  };
  // In a refspec a leading + forces the update and a colon splits source from destination, so
  // neither may stand in a name, although git itself accepts a branch called +main. The owner is
  // checked because it may become the name of a remote, where "-x" would look like an option.
  std::vector<Case> cases = {
      {"head ref option", prJson("--upload-pack=touch x"), {},
       "Error: refusing head branch name \"--upload-pack=touch x\": not a valid git branch name\n", 1},
      {"head ref with revision syntax", prJson("main@{1}"), {"-b", "ok"},
       "Error: refusing head branch name \"main@{1}\": not a valid git branch name\n", 1},
      {"user branch", prJson("fix"), {"--branch", "-x"},
       "Error: invalid branch name \"-x\": use a valid git branch name not beginning with \"-\"\n", 2},
      {"user branch with colon", prJson("fix"), {"--branch", "a:b"},
       "Error: invalid branch name \"a:b\": use a valid git branch name not beginning with \"-\"\n", 2},
      {"user branch forcing", prJson("fix"), {"--branch", "+main"},
       "Error: invalid branch name \"+main\": use a valid git branch name not beginning with \"-\"\n", 2},
      {"head ref forcing", prJson("+main"), {"-b", "ok"},
       "Error: refusing head branch name \"+main\": not a valid git branch name\n", 1},
      {"head SHA not a SHA", prJson("fix", "o/r", "https://quarvel.com/o/r.git", "HEAD~1"), {},
       "Error: refusing head commit \"HEAD~1\": not 7 to 64 hexadecimal digits\n", 1},
      {"no head", Json{{"id", 70}, {"number", 7}}, {}, "Error: PR #7 has no head branch\n", 1},
      {"fork owner option", prJson("fix", "-x/r", "https://quarvel.com/-x/r.git"), {},
       "Error: refusing head repository owner \"-x\": not usable as a git remote name\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmdRunner r;
    r.login();
    r.http->respondJson("GET", kPr7, 200, c.pr);
    std::vector<std::string> args = {"pr", "checkout", "7", "-R", "o/r"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, c.error);
    EXPECT_EQ(res.exitCode, c.exitCode);
    // Not even the fetch ran, so a fork's owner name is checked up front and not when the remote
    // is added later.
    EXPECT_TRUE(r.git->calls().empty());
  }

  // A flag value is refused before anything is asked of the service.
  CmdRunner early;
  // No response is registered here: the flag is judged on its own, without the pull request.
  early.login();
  EXPECT_EQ(early.run({"pr", "checkout", "7", "-R", "o/r", "-b", "+x"}).exitCode, 2);
  EXPECT_TRUE(early.http->requests().empty());

  // A fork's clone address is checked before it is used: git never sees it.
  for (const char* address : {"ext::sh -c touch% x", "file:///srv/r.git", "http://quarvel.com/f/r.git",
                              "git@-oProxyCommand=x:r.git", "/srv/r.git", ""}) {
    SCOPED_TRACE(address);
    // A repository entry with an empty address is still a fork and is refused; it does not fall
    // back to origin as a missing entry does. In the git@ address the host begins with a dash,
    // which ssh could take for an option.
    CmdRunner r;
    r.login();
    r.http->respondJson("GET", kPr7, 200, prJson("fix", "f/r", address));
    auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
    EXPECT_EQ(res.err, fmt::format("Error: failed to fetch branch: refusing head repository clone address \"{}\": only "
                                   "https://, ssh:// and git@host:path addresses are used\n",
                                   address));
    EXPECT_TRUE(r.git->calls().empty());
  }
}

// After the checkout the branch tracks the head branch where it lives:
// origin's, or the fork's through a remote that holds the fork's address,
// with the fetched tip as its remote-tracking branch (no second fetch).
TEST(PrCheckout, TheBranchTracksTheHeadWhereItLives) {
  // The lookup lists the address of each configured remote as "remote.<name>.url <address>", one
  // per line.
  const std::string remotes = R"(config --get-regexp ^remote\..*\.url$)";
  const std::string forkUrl = "https://quarvel.com/Me/r.git";
  struct Case {
    const char* name;
    Json pr;
    std::string remoteUrls;  // what git lists; empty: no remote has an address
    // The complete list in order, so an extra call after the checkout fails the case just as a
    // missing one does.
    std::vector<std::string> after;  // git's calls after the checkout
    std::string warning;
  };
  // Only this pull request offers an SSH address beside the HTTP one, so a remote configured with
  // either can be recognised as the fork.
  Json withSsh = prJson("fix", "Me/r", forkUrl);
  withSsh["head"]["repo"]["ssh_url_to_repo"] = "git@quarvel.com:Me/r.git";
  // An existing remote is found by address, whatever its name. The name may contain dots: in
  // remote.me.fork.url it is me.fork, so it ends at the last .url and not at the next dot. If the
  // owner's name belongs to another address, that remote is left alone, nothing is tracked and the
  // run still succeeds with a warning.
  const std::vector<Case> cases = {
      {"same repository", prJson("fix"), "",
       {"config --end-of-options branch.pr.remote origin", "config --end-of-options branch.pr.merge refs/heads/fix"}, ""},
      {"fork, new remote", prJson("fix", "Me/r", forkUrl), "remote.origin.url https://quarvel.com/o/r.git\n",
       {remotes, "remote add --end-of-options Me " + forkUrl, "update-ref -m qv pr checkout refs/remotes/Me/fix " + kSha,
        "config --end-of-options branch.pr.remote Me", "config --end-of-options branch.pr.merge refs/heads/fix"}, ""},
      {"fork, a remote of another name has its ssh address", withSsh,
       "remote.origin.url https://quarvel.com/o/r.git\nremote.me.fork.url git@quarvel.com:Me/r.git\n",
       {remotes, "update-ref -m qv pr checkout refs/remotes/me.fork/fix " + kSha,
        "config --end-of-options branch.pr.remote me.fork", "config --end-of-options branch.pr.merge refs/heads/fix"}, ""},
      {"fork, the owner's name is taken", prJson("fix", "Me/r", forkUrl),
       "remote.Me.url https://elsewhere.example/Me/r.git\n", {remotes},
       "! Remote Me points at https://elsewhere.example/Me/r.git, not at " + forkUrl + "; branch pr tracks nothing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmdRunner r;
    r.login();
    r.http->respondJson("GET", kPr7, 200, c.pr);
    // The source is left open since it differs between the cases; this test is about what follows
    // the checkout.
    r.git->stub("fetch --end-of-options * refs/heads/fix", "");
    stubAfterFetch(r, "pr");
    r.git->stub("update-ref -m qv pr checkout refs/heads/pr " + kSha + " ", "");
    r.git->stub("checkout pr --", "");
    if (c.remoteUrls.empty()) r.git->stub(remotes, "", "exit status 1");
    else r.git->stub(remotes, c.remoteUrls);
    r.git->stub("remote add --end-of-options * *", "");
    for (const char* tracking : {"refs/remotes/Me/fix", "refs/remotes/me.fork/fix"})
      r.git->stub("update-ref -m qv pr checkout " + std::string(tracking) + " " + kSha, "");
    stubTracking(r, "pr");
    auto res = r.run({"pr", "checkout", "7", "-R", "o/r", "-b", "pr"});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, "✓ Checked out PR #7 to branch pr\n");
    EXPECT_EQ(res.err, c.warning);
    const auto all = r.git->commands();
    // The calls before the checkout are the same for these cases, so the comparison starts just
    // after it.
    const auto checkout = std::find(all.begin(), all.end(), "checkout pr --");
    ASSERT_NE(checkout, all.end());
    EXPECT_EQ(std::vector<std::string>(checkout + 1, all.end()), c.after);
    // The index starts one past the checkout. The protocol limit belongs to the fetch and must not
    // leak into these local calls.
    for (size_t i = static_cast<size_t>(checkout - all.begin()) + 1; i < all.size(); ++i)
      EXPECT_TRUE(r.git->calls()[i].extraEnv.empty()) << all[i];
  }

  // A failed setting is the command's failure, naming what was not tracked.
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kPr7, 200, prJson("fix"));
  r.git->stub("fetch --end-of-options origin refs/heads/fix", "");
  stubAfterFetch(r, "fix");
  r.git->stub("update-ref -m qv pr checkout refs/heads/fix " + kSha + " ", "");
  r.git->stub("checkout fix --", "");
  // stubTracking is left out so that this exact setting can fail. The checkout has already
  // happened by then, yet stdout stays empty because the success line waits for the upstream
  // settings.
  r.git->stub("config --end-of-options branch.fix.remote origin", "", "exit status 3",
              "error: could not lock config file .git/config\n");
  auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(res.out, "");
  // The error quotes the failed git command and its stderr. That text keeps its own newline, hence
  // the two at the end.
  EXPECT_EQ(res.err,
            "Error: failed to make branch fix track origin/fix: git config --end-of-options branch.fix.remote origin: "
            "exit status 3: error: could not lock config file .git/config\n\n");
}

// Exit codes tell the causes apart: 2 for wrong usage, 3 for a pull request that is not found.
TEST(PrCheckout, UsageAndServiceErrors) {
  CmdRunner r;
  r.login();
  auto bad = r.run({"pr", "checkout", "seven", "-R", "o/r"});
  EXPECT_EQ(bad.err, "Error: invalid PR number: seven\n");
  EXPECT_EQ(bad.exitCode, 2);
  auto noRepo = r.run({"pr", "checkout", "7"});
  EXPECT_EQ(noRepo.err, "Error: no repository specified. Use -R owner/repo\n");
  EXPECT_EQ(noRepo.exitCode, 2);

  r.http->respondJson("GET", kPr7, 404, {{"message", "Not Found"}});
  auto missing = r.run({"pr", "checkout", "7", "-R", "o/r"});
  EXPECT_EQ(missing.err, "Error: PR #7 not found in o/r: HTTP 404: Not Found\n");
  EXPECT_EQ(missing.exitCode, 3);
  // Holds for the three runs together, since they share one runner.
  EXPECT_TRUE(r.git->calls().empty());
}

}  // namespace
}  // namespace qv
