// git signing in with qv's own sign-in: the credential helper that
// `qv auth setup-git` configures, used by the real git against the test
// service's smart HTTP, where a private repository needs the token.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNinaToken = "qvt_nina_9f3d22c4e1";
const std::string kVault = "https://quarvel.com/nina/vault.git";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under `root` holding `needle`, as paths relative to `root`.
std::vector<std::string> filesHolding(const std::string& root, const std::string& needle) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && slurp(e.path()).find(needle) != std::string::npos)
      found.push_back(fs::relative(e.path(), root).string());
  return found;
}

class GitSignInTest : public ::testing::Test {
 protected:
  GitSignInTest() {
    s.service().addUser("nina", kNinaToken, "Nina");
    EXPECT_TRUE(s.service().seed(Json::parse(R"({"repos": [{"owner": "nina", "name": "vault", "git": true, "private": true}]})")));
  }

  RunResult git(const std::string& dir, const std::vector<std::string>& args) {
    return s.gitRun(dir, args, GitHttps::Served);
  }

  QvSession s;
};

TEST_F(GitSignInTest, CloneFetchAndPushOfAPrivateRepositoryWithOnlyLoginAndSetupGit) {
  const std::string home = s.home();
  // Without the helper git has no way in, and may not ask.
  RunResult refused = git(home, {"clone", "--quiet", kVault, home + "/refused"});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("could not read Username"), std::string::npos) << refused.err;

  RunResult notYet = s.run({"auth", "setup-git"});
  EXPECT_EQ(notYet.exitCode, 4);
  EXPECT_EQ(notYet.err, "Error: not logged in to quarvel.com; run qv auth login\n");

  s.ok({"auth", "login", "--with-token"}, std::string(kNinaToken) + "\n");
  RunResult asked = s.ok({"auth", "git-credential", "get"}, "protocol=https\nhost=quarvel.com\n\n");
  EXPECT_EQ(asked.out, "protocol=https\nhost=quarvel.com\nusername=nina\npassword=" + std::string(kNinaToken) + "\n");
  RunResult other = s.ok({"auth", "git-credential", "get"}, "protocol=https\nhost=example.com\n\n");
  EXPECT_EQ(other.out, "");

  const std::string helper = "!'" + fs::canonical(qvBinary()).string() + "' auth git-credential";
  RunResult setup = s.ok({"auth", "setup-git"});
  EXPECT_EQ(setup.out, "✓ Configured git to sign in to https://quarvel.com with qv\n"
                       "  credential.https://quarvel.com.helper = " + helper + "\n");
  const std::string gitconfig = slurp(home + "/.gitconfig");
  RunResult again = s.ok({"auth", "setup-git"});
  EXPECT_TRUE(again.out.starts_with("✓ Already configured")) << again.out;
  EXPECT_EQ(slurp(home + "/.gitconfig"), gitconfig);
  RunResult shown = git(home, {"config", "--global", "--get-all", "credential.https://quarvel.com.helper"});
  EXPECT_EQ(shown.out, "\n" + helper + "\n");

  RunResult cloned = git(home, {"clone", "--quiet", kVault, home + "/vault"});
  ASSERT_EQ(cloned.exitCode, 0) << cloned.err;
  const std::string wc = home + "/vault";
  std::ofstream(wc + "/NOTES") << "kept safe\n";
  ASSERT_EQ(git(wc, {"add", "NOTES"}).exitCode, 0);
  ASSERT_EQ(git(wc, {"commit", "--quiet", "-m", "Keep notes"}).exitCode, 0);
  RunResult pushed = git(wc, {"push", "--quiet", "origin", "HEAD:main"});
  ASSERT_EQ(pushed.exitCode, 0) << pushed.err;
  EXPECT_EQ(s.service().branchSha("nina/vault", "main") + "\n", git(wc, {"rev-parse", "HEAD"}).out);
  ASSERT_TRUE(s.service().addCommits("nina/vault", "main", {{"Elsewhere", {{"OTHER", "x\n"}}, {}}}));
  RunResult fetched = git(wc, {"fetch", "--quiet", "origin"});
  ASSERT_EQ(fetched.exitCode, 0) << fetched.err;
  EXPECT_EQ(git(wc, {"rev-parse", "origin/main"}).out, s.service().branchSha("nina/vault", "main") + "\n");

  // The token lives in qv's own file and nowhere else.
  EXPECT_EQ(filesHolding(home, kNinaToken), std::vector<std::string>{"config/auth.json"});

  // Signed out, the helper answers nothing and git is back to being refused.
  s.ok({"auth", "logout", "--yes"});
  EXPECT_EQ(s.ok({"auth", "git-credential", "get"}, "protocol=https\nhost=quarvel.com\n\n").out, "");
  EXPECT_EQ(slurp(home + "/.gitconfig"), gitconfig);
  EXPECT_NE(git(wc, {"fetch", "--quiet", "origin"}).exitCode, 0);
}

// git sends credentials only once the service asks: a public repository
// needs none, a private one the token as the password, whatever the user.
TEST_F(GitSignInTest, APrivateRepositoryTakesOnlyAKnownTokenAsPassword) {
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"repos": [{"owner": "nina", "name": "open", "git": true}]})")));
  const std::string home = s.home();
  EXPECT_EQ(git(home, {"clone", "--quiet", "https://quarvel.com/nina/open.git", home + "/open"}).exitCode, 0);
  RunResult wrong = git(home, {"clone", "--quiet", "https://nina:qvt_wrong@quarvel.com/nina/vault.git", home + "/w"});
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_FALSE(fs::exists(home + "/w"));
  RunResult right =
      git(home, {"clone", "--quiet", "https://anyone:" + std::string(kNinaToken) + "@quarvel.com/nina/vault.git", home + "/v"});
  EXPECT_EQ(right.exitCode, 0) << right.err;
}

}  // namespace
}  // namespace qv::e2e
