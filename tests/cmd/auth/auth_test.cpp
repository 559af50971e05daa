#include <gtest/gtest.h>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

const char* kUserPath = "/api/v5/user";

TEST(AuthLogin, WithTokenVerifiesStoresAndReports) {
  CmdRunner r;
  r.io = IOStreams::test("tok-1\nsecond line\n");
  r.factory.io = r.io.get();
  r.http->respondJson("GET", kUserPath, 200, {{"id", 1}, {"login", "alice"}});
  auto res = r.run({"auth", "login", "--with-token", "--web"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "✓ Logged in as alice\n  Host: quarvel.com\n  Git protocol: https\n\n"
            "Token stored in local config. Environment variables still take precedence.\n");
  ASSERT_EQ(r.http->requests().size(), 1u);
  EXPECT_EQ(r.http->requests()[0].url, "https://api.quarvel.com/api/v5/user");
  EXPECT_EQ(r.http->requests()[0].authorization, "Bearer tok-1");
  std::string auth = testkit::readFile(r.configDir.file("auth.json"));
  EXPECT_NE(auth.find("\"alice\""), std::string::npos);
  EXPECT_NE(auth.find("\"tok-1\""), std::string::npos);
  EXPECT_EQ(auth.find("second line"), std::string::npos);
}

TEST(AuthLogin, FailuresStoreNothing) {
  struct Case {
    std::string input;
    std::vector<std::string> args;
    int status;  // of the service; 0: no request expected
    std::string err;
    int code;
  };
  const Case cases[] = {
      {"", {"--with-token"}, 0, "Error: no token provided on stdin\n", 2},
      {"   \n", {"--with-token"}, 0, "Error: no token provided on stdin\n", 2},
      {"t\n", {}, 0, "Error: interactive login requires a TTY; use --with-token\n", 2},
      {"t\n", {"--with-token", "--hostname", "https://evil.example"}, 0,
       "Error: invalid host: use a trusted hostname such as quarvel.com\n", 1},
      {"bad\n", {"--with-token"}, 401, "Error: failed to verify token: HTTP 401: 401 Unauthorized\n", 4},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.io = IOStreams::test(c.input);
    r.factory.io = r.io.get();
    if (c.status) r.http->respond("GET", kUserPath, c.status, R"({"message":"401 Unauthorized"})");
    std::vector<std::string> args{"auth", "login"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_EQ(r.http->requests().size(), c.status ? 1u : 0u);
    EXPECT_TRUE(testkit::readFile(r.configDir.file("auth.json")).empty());
  }
}

TEST(AuthStatus, ReportsSourceValidityAndToken) {
  CmdRunner r;
  r.login("alice", "stored-tok");
  testkit::ScopedEnv env("QV_TOKEN", "env-tok");
  r.http->respondJson("GET", kUserPath, 200, {{"login", "alice"}});
  auto text = r.run({"auth", "status"});
  EXPECT_EQ(text.out, "quarvel.com\n  ✓ Logged in as alice (QV_TOKEN)\n  ✓ Git operations protocol: https\n");
  EXPECT_EQ(r.http->requests().back().authorization, "Bearer env-tok");

  // An explicit --hostname never reports an environment token.
  r.http->respondJson("GET", kUserPath, 200, {{"login", "alice"}});
  auto json = r.run({"auth", "status", "--hostname", "quarvel.com", "--json", "--show-token"});
  EXPECT_EQ(json.out,
            "{\n  \"hostname\": \"quarvel.com\",\n  \"logged_in\": true,\n  \"username\": \"alice\",\n"
            "  \"token_source\": \"config\",\n  \"token_valid\": true,\n  \"git_protocol\": \"https\",\n"
            "  \"token\": \"stored-tok\"\n}\n");
  EXPECT_EQ(json.err, "");

  r.http->respond("GET", kUserPath, 401, R"({"message":"bad"})");
  auto invalid = r.run({"auth", "status", "--json"});
  EXPECT_EQ(invalid.exitCode, 0);
  EXPECT_EQ(invalid.out, "{\n  \"hostname\": \"quarvel.com\",\n  \"logged_in\": true,\n  \"token_source\": \"QV_TOKEN\"\n}\n");

  r.http->respondJson("GET", kUserPath, 200, {{"login", "alice"}});
  auto shown = r.run({"auth", "status", "--show-token"});
  EXPECT_EQ(shown.err, "! Warning: displaying authentication token. Do not share this output.\n");
  EXPECT_TRUE(shown.out.ends_with("  ✓ Token: env-tok\n"));
}

TEST(AuthStatus, NotLoggedIn) {
  CmdRunner r;
  auto res = r.run({"auth", "status"});
  EXPECT_EQ(res.exitCode, 0);
  EXPECT_EQ(res.out, "quarvel.com\n  ✗ Not logged in\n\nTo authenticate, run: qv auth login\n");
  EXPECT_TRUE(r.http->requests().empty());
}

TEST(AuthToken, EnvironmentTokensOnlyForTheDefaultHost) {
  CmdRunner r;
  testkit::ScopedEnv env("QUARVEL_TOKEN", "qt");
  auto plain = r.run({"auth", "token"});
  EXPECT_EQ(plain.out, "qt\n");
  auto json = r.run({"auth", "token", "--json"});
  EXPECT_EQ(json.out, "{\n  \"hostname\": \"quarvel.com\",\n  \"token\": \"qt\",\n  \"source\": \"QUARVEL_TOKEN\"\n}\n");
  auto other = r.run({"auth", "token", "--hostname", "git.example.org"});
  EXPECT_EQ(other.err, "Error: no authentication token found\n");
  EXPECT_EQ(other.exitCode, 4);
}

TEST(AuthLogout, ConfirmsNormalisedHostAndMentionsEnvironmentToken) {
  CmdRunner r;
  r.login("alice", "stored-tok");
  auto refused = r.run({"auth", "logout"});
  EXPECT_EQ(refused.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(refused.exitCode, 2);

  r.io = IOStreams::test("quarvel.com\n");
  r.io->setStdinTTY(true);
  r.io->setPromptDisabled(false);
  r.factory.io = r.io.get();
  testkit::ScopedEnv env("QV_TOKEN", "env-tok");
  auto ok = r.run({"auth", "logout", "--hostname", " Quarvel.COM "});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.err, "! This will log out of quarvel.com\nType the hostname to confirm: ");
  EXPECT_EQ(ok.out,
            "✓ Cleared stored authentication for quarvel.com\n\n"
            "Environment token is still active. Unset it manually to fully log out:\n"
            "  unset QV_TOKEN\n  unset QUARVEL_TOKEN\n");
  EXPECT_EQ(testkit::readFile(r.configDir.file("auth.json")).find("stored-tok"), std::string::npos);
}

}  // namespace
}  // namespace qv
