#include <gtest/gtest.h>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

const std::string kPr7 = "/api/v5/repos/o/r/pulls/7";

// A pull request whose head is `ref` in `headRepo` (absent when empty).
Json prJson(const std::string& ref, const std::string& headRepo = "o/r",
            const std::string& cloneUrl = "https://quarvel.com/o/r.git") {
  Json head{{"ref", ref}, {"sha", "abc1234"}};
  if (!headRepo.empty()) head["repo"] = Json{{"full_name", headRepo}, {"http_url_to_repo", cloneUrl}};
  return Json{{"id", 70}, {"number", 7}, {"title", "Feature"}, {"head", head}};
}

TEST(PrCheckout, FetchesFromOriginAndShowsGitsOwnMessages) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kPr7, 200, prJson("feature/login"));
  r.git->stub("fetch --end-of-options origin feature/login:feature/login", "",
              std::nullopt, "From quarvel.com:o/r\n * [new branch] feature/login -> feature/login\n");
  r.git->stub("checkout feature/login --", "", std::nullopt, "Switched to branch 'feature/login'\n");
  auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Checked out PR #7 to branch feature/login\n");
  EXPECT_EQ(res.err,
            "From quarvel.com:o/r\n * [new branch] feature/login -> feature/login\nSwitched to branch 'feature/login'\n");
  for (const auto& call : r.git->calls()) {
    EXPECT_EQ(call.mode, git::OutputMode::Forward);
    EXPECT_TRUE(call.extraEnv.empty());
    EXPECT_EQ(call.dir, "");
  }

  // --branch names the local branch; the same-repository failure is not retried.
  r.http->respondJson("GET", kPr7, 200, prJson("feature/login"));
  r.git->stub("fetch --end-of-options origin feature/login:mine", "", "exit status 128",
              "fatal: refusing to fetch into branch 'refs/heads/mine' checked out\n");
  auto busy = r.run({"pr", "checkout", "7", "-R", "o/r", "--branch", "mine"});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_EQ(busy.err,
            "fatal: refusing to fetch into branch 'refs/heads/mine' checked out\n"
            "Error: failed to fetch branch: exit status 128\n");
  EXPECT_EQ(r.git->commands().back(), "fetch --end-of-options origin feature/login:mine");
}

TEST(PrCheckout, ForkFallsBackToItsCloneAddressWithOnlyHttpsAndSsh) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kPr7, 200, prJson("fix", "Me/r", "https://quarvel.com/Me/r.git"));
  r.git->stub("fetch --end-of-options origin fix:local", "", "exit status 128", "fatal: couldn't find remote ref fix\n");
  r.git->stub("fetch --end-of-options https://quarvel.com/Me/r.git fix:local", "");
  r.git->stub("checkout local --", "", "exit status 1", "error: pathspec 'local' did not match\n");
  auto res = r.run({"pr", "checkout", "7", "-R", "o/r", "-b", "local"});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(res.err,
            "fatal: couldn't find remote ref fix\nerror: pathspec 'local' did not match\n"
            "Error: failed to checkout branch: exit status 1\n");
  EXPECT_EQ(r.git->commands(), (std::vector<std::string>{"fetch --end-of-options origin fix:local",
                                                       "fetch --end-of-options https://quarvel.com/Me/r.git fix:local",
                                                       "checkout local --"}));
  EXPECT_TRUE(r.git->calls()[0].extraEnv.empty());
  EXPECT_EQ(r.git->calls()[1].extraEnv, (git::EnvMap{{"GIT_ALLOW_PROTOCOL", "https:ssh"}}));

  // The comparison is exact: "o/R" is another repository, and its fetch failure is reported.
  r.http->respondJson("GET", kPr7, 200, prJson("fix", "o/R", "git@quarvel.com:o/R.git"));
  r.git->stub("fetch --end-of-options git@quarvel.com:o/R.git fix:local", "", "exit status 128");
  auto both = r.run({"pr", "checkout", "7", "-R", "o/r", "-b", "local"});
  EXPECT_EQ(both.err.substr(both.err.find("Error:")), "Error: failed to fetch branch: exit status 128\n");
  EXPECT_EQ(r.git->commands().back(), "fetch --end-of-options git@quarvel.com:o/R.git fix:local");

  // Without a head repository record there is nowhere else to fetch from.
  r.http->respondJson("GET", kPr7, 200, prJson("fix", ""));
  size_t before = r.git->calls().size();
  auto none = r.run({"pr", "checkout", "7", "-R", "o/r", "-b", "local"});
  EXPECT_EQ(none.err.substr(none.err.find("Error:")), "Error: failed to fetch branch: exit status 128\n");
  EXPECT_EQ(r.git->calls().size(), before + 1);
}

TEST(PrCheckout, RefusedValuesNeverReachGit) {
  struct Case {
    const char* name;
    Json pr;
    std::vector<std::string> extraArgs;
    std::string error;
    int exitCode;
  };
  std::vector<Case> cases = {
      {"head ref option", prJson("--upload-pack=touch x"), {},
       "Error: refusing head branch name \"--upload-pack=touch x\": not a valid git branch name\n", 1},
      {"head ref with revision syntax", prJson("main@{1}"), {"-b", "ok"},
       "Error: refusing head branch name \"main@{1}\": not a valid git branch name\n", 1},
      {"user branch", prJson("fix"), {"--branch", "-x"},
       "Error: invalid branch name \"-x\": use a valid git branch name not beginning with \"-\"\n", 2},
      {"user branch with colon", prJson("fix"), {"--branch", "a:b"},
       "Error: invalid branch name \"a:b\": use a valid git branch name not beginning with \"-\"\n", 2},
      {"no head", Json{{"id", 70}, {"number", 7}}, {}, "Error: PR #7 has no head branch\n", 1},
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
    EXPECT_TRUE(r.git->calls().empty());
  }

  // A fork's clone address is checked when the fallback needs it: git never sees it.
  for (const char* address : {"ext::sh -c touch% x", "file:///srv/r.git", "http://quarvel.com/f/r.git",
                              "git@-oProxyCommand=x:r.git", "/srv/r.git", ""}) {
    SCOPED_TRACE(address);
    CmdRunner r;
    r.login();
    r.http->respondJson("GET", kPr7, 200, prJson("fix", "f/r", address));
    r.git->stub("fetch --end-of-options origin fix:fix", "", "exit status 128");
    auto res = r.run({"pr", "checkout", "7", "-R", "o/r"});
    EXPECT_EQ(res.err, fmt::format("Error: failed to fetch branch: refusing head repository clone address \"{}\": only "
                                   "https://, ssh:// and git@host:path addresses are used\n",
                                   address));
    EXPECT_EQ(r.git->commands(), std::vector<std::string>{"fetch --end-of-options origin fix:fix"});
  }
}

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
  EXPECT_TRUE(r.git->calls().empty());
}

}  // namespace
}  // namespace qv
