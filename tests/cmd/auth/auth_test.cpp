/*
 * Runs the `qv auth` commands with prepared standard input, environment, service answers and git
 * answers, and checks output, exit codes and what is left in auth.json. The login, status, token
 * and logout tests fix which token is used when both a stored one and one from the environment
 * exist. The git-credential tests play git's side of the helper protocol, and the setup-git tests
 * compare the exact git commands run to register that helper. Tests that replace a runner's
 * streams must also point its factory at the new ones.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cmd/auth/auth.h"
#include "core/json_text.h"
#include "git/runner.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

// Login and status check a token by asking for this path.
const char* kUserPath = "/api/v5/user";

TEST(AuthLogin, WithTokenVerifiesStoresAndReports) {
  CmdRunner r;
  // Just the first line is the token. The second one must not turn up in the header or in
  // auth.json, which the last check below confirms.
  r.io = IOStreams::test("tok-1\nsecond line\n");
  r.factory.io = r.io.get();
  r.http->respondJson("GET", kUserPath, 200, {{"id", 1}, {"login", "alice"}});
  // --web next to --with-token changes nothing: the token is still read from standard input.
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
  // Input of blanks alone counts as no token. Without --with-token a terminal is needed, which the
  // test streams are not. The host is checked before a request is made, so a refused host is not
  // sent the token.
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
    // Status 0 prepares no answer, and the request count below then has to be zero.
    if (c.status) r.http->respond("GET", kUserPath, c.status, R"({"message":"401 Unauthorized"})");
    std::vector<std::string> args{"auth", "login"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_EQ(r.http->requests().size(), c.status ? 1u : 0u);
    // Even the token that the service turned down with 401 must leave nothing behind.
    EXPECT_TRUE(testkit::readFile(r.configDir.file("auth.json")).empty());
  }
}

TEST(AuthStatus, ReportsSourceValidityAndToken) {
  CmdRunner r;
  r.login("alice", "stored-tok");
  // From here two tokens exist. The header checked below shows that the environment's one is used,
  // and the status line names its variable.
  testkit::ScopedEnv env("QV_TOKEN", "env-tok");
  r.http->respondJson("GET", kUserPath, 200, {{"login", "alice"}});
  auto text = r.run({"auth", "status"});
  EXPECT_EQ(text.out, "quarvel.com\n  ✓ Logged in as alice (QV_TOKEN)\n  ✓ Git operations protocol: https\n");
  // Requests pile up over the runs of this test, so the latest one is at the back.
  EXPECT_EQ(r.http->requests().back().authorization, "Bearer env-tok");

  // An explicit --hostname never reports an environment token.
  r.http->respondJson("GET", kUserPath, 200, {{"login", "alice"}});
  // With --json the token is a field of the document and the warning is left out; the text form at
  // the end of this test does print it, on standard error.
  auto json = r.run({"auth", "status", "--hostname", "quarvel.com", "--json", "--show-token"});
  EXPECT_EQ(json.out,
            "{\n  \"hostname\": \"quarvel.com\",\n  \"logged_in\": true,\n  \"username\": \"alice\",\n"
            "  \"token_source\": \"config\",\n  \"token_valid\": true,\n  \"git_protocol\": \"https\",\n"
            "  \"token\": \"stored-tok\"\n}\n");
  EXPECT_EQ(json.err, "");

  // A token the service rejects is still reported, with exit code 0 and logged_in true. The
  // username, token_valid and git_protocol fields are missing, so a reader of the JSON must not
  // count on them.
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
  // Being signed out is a normal answer for status, unlike for `auth token`, which exits with 4.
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
  // The variable is still set, but it does not apply to a host other than the default one, and
  // nothing is stored for this host.
  auto other = r.run({"auth", "token", "--hostname", "git.example.org"});
  EXPECT_EQ(other.err, "Error: no authentication token found\n");
  EXPECT_EQ(other.exitCode, 4);
}

TEST(AuthLogout, ConfirmsNormalisedHostAndMentionsEnvironmentToken) {
  CmdRunner r;
  r.login("alice", "stored-tok");
  // The default test streams cannot prompt, so without --yes the command stops and keeps the
  // sign-in.
  auto refused = r.run({"auth", "logout"});
  EXPECT_EQ(refused.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(refused.exitCode, 2);

  // The prompt needs both a terminal on standard input and prompting switched on. This line is the
  // typed answer.
  r.io = IOStreams::test("quarvel.com\n");
  r.io->setStdinTTY(true);
  r.io->setPromptDisabled(false);
  r.factory.io = r.io.get();
  testkit::ScopedEnv env("QV_TOKEN", "env-tok");
  // The blanks and capitals are removed before the prompt, so the user confirms "quarvel.com" and
  // not the spelling given on the command line.
  auto ok = r.run({"auth", "logout", "--hostname", " Quarvel.COM "});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.err, "! This will log out of quarvel.com\nType the hostname to confirm: ");
  EXPECT_EQ(ok.out,
            "✓ Cleared stored authentication for quarvel.com\n\n"
            "Environment token is still active. Unset it manually to fully log out:\n"
            "  unset QV_TOKEN\n  unset QUARVEL_TOKEN\n");
  // Logout clears what is stored but cannot unset a variable of the calling shell, hence the hint
  // in the output.
  EXPECT_EQ(testkit::readFile(r.configDir.file("auth.json")).find("stored-tok"), std::string::npos);
}

// git writes its request to the helper's standard input and reads the
// answer from its standard output.
testkit::CmdResult askHelper(CmdRunner& r, const std::string& request, const std::string& operation = "get") {
  // New streams for each request let one runner be asked several times, as git would do.
  r.io = IOStreams::test(request);
  r.factory.io = r.io.get();
  return r.run({"auth", "git-credential", operation});
}

TEST(AuthGitCredential, AnswersOnlyForHttpsOfAKnownHostWithAToken) {
  // login() without arguments stores the user "me" with the token tok-123.
  const std::string answer = "protocol=https\nhost=quarvel.com\nusername=me\npassword=tok-123\n";
  struct Case {
    const char* name;
    std::string request;
    std::string operation;
    std::string out;
  };
  // A request the helper has no answer for ends with exit code 0 and no output, so git can go on
  // to its next helper or ask the user. The host matches without regard to case, but a port makes
  // it a different host. A username in the request must be the stored one.
  const Case cases[] = {
      {"the service's host", "protocol=https\nhost=quarvel.com\n\n", "get", answer},
      {"another host", "protocol=https\nhost=example.com\n\n", "get", ""},
      {"plain http", "protocol=http\nhost=quarvel.com\n\n", "get", ""},
      {"no protocol", "host=quarvel.com\n\n", "get", ""},
      {"no host", "protocol=https\n\n", "get", ""},
      {"a port", "protocol=https\nhost=quarvel.com:8443\n\n", "get", ""},
      {"keys it does not use, no blank line", "capability[]=authtype\nprotocol=https\nhost=Quarvel.COM\npath=o/r.git\n"
       "wwwauth[]=Basic realm=\"Quarvel\"", "get", answer},
      {"the stored user named", "protocol=https\nhost=quarvel.com\nusername=me\n\n", "get", answer},
      {"another user named", "protocol=https\nhost=quarvel.com\nusername=eve\n\n", "get", ""},
      {"what follows the blank line is not read", "protocol=https\n\nhost=quarvel.com\n", "get", ""},
      {"store", "protocol=https\nhost=quarvel.com\nusername=me\npassword=other\n\n", "store", ""},
      {"erase", "protocol=https\nhost=quarvel.com\n\n", "erase", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmdRunner r;
    r.login();
    auto res = askHelper(r, c.request, c.operation);
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, c.out);
    EXPECT_EQ(res.err, "");
    // The answer comes from stored data alone; git waits for it, and no token check is made on the
    // way.
    EXPECT_TRUE(r.http->requests().empty());
  }
  // store and erase leave the stored sign-in as it was.
  CmdRunner r;
  r.login();
  askHelper(r, "protocol=https\nhost=quarvel.com\nusername=me\n\n", "erase");
  // The full answer after an erase shows that the sign-in is still there. This request also lacks
  // the closing blank line, so the end of input ends it as well.
  EXPECT_EQ(askHelper(r, "protocol=https\nhost=quarvel.com\n").out, answer);

  // Signed out, it has nothing to say.
  CmdRunner none;
  auto res = askHelper(none, "protocol=https\nhost=quarvel.com\n\n");
  EXPECT_EQ(res.exitCode, 0);
  EXPECT_EQ(res.out, "");
}

TEST(AuthGitCredential, ChoosesTheTokenAsAuthTokenDoes) {
  CmdRunner r;
  r.login("me", "stored-tok");
  r.login("ann", "enterprise-tok", "git.example.org");
  testkit::ScopedEnv env("QV_TOKEN", "env-tok");
  // The environment token is for the default web host only.
  EXPECT_EQ(askHelper(r, "protocol=https\nhost=quarvel.com\n").out,
            "protocol=https\nhost=quarvel.com\nusername=me\npassword=env-tok\n");
  // The same variable is set here, yet this host gets its own stored token.
  EXPECT_EQ(askHelper(r, "protocol=https\nhost=git.example.org\n").out,
            "protocol=https\nhost=git.example.org\nusername=ann\npassword=enterprise-tok\n");
  EXPECT_EQ(askHelper(r, "protocol=https\nhost=other.example.org\n").out, "");

  // Without a stored user git still needs one to send the token with.
  CmdRunner fresh;
  testkit::ScopedEnv envOnly("QUARVEL_TOKEN", "qt");
  // With no stored user the name is "qv". When the request names one, as bob below, that name is
  // sent back with the token; there is no stored user it could differ from.
  EXPECT_EQ(askHelper(fresh, "protocol=https\nhost=quarvel.com\n").out,
            "protocol=https\nhost=quarvel.com\nusername=qv\npassword=qt\n");
  EXPECT_EQ(askHelper(fresh, "protocol=https\nhost=quarvel.com\nusername=bob\n").out,
            "protocol=https\nhost=quarvel.com\nusername=bob\npassword=qt\n");
}

TEST(AuthGitCredential, MalformedRequestsAndUnsafeValuesEndItWithNothingPrinted) {
  struct Case {
    const char* name;
    std::string request;
    std::string operation;
    std::string token;  // QV_TOKEN
    std::string err;
  };
  const std::string malformed = "Error: malformed credential request\n";
  // The whole request is checked, including keys the helper has no use for, such as the overlong
  // path, and for store as well as get. The NUL is added as a single char because a literal would
  // end there.
  const Case cases[] = {
      {"line without =", "protocol=https\nhostquarvel.com\n\n", "get", "", malformed},
      {"empty key", "protocol=https\n=quarvel.com\n\n", "get", "", malformed},
      {"NUL in a value", std::string("protocol=https\nhost=quarvel.com") + '\0' + "evil\n\n", "get", "", malformed},
      {"CR in a value", "protocol=https\r\nhost=quarvel.com\n\n", "get", "", malformed},
      {"malformed for store too", "password\n\n", "store", "", malformed},
      {"too long", "path=" + std::string(70000, 'a') + "\n\n", "get", "", malformed},
      {"token holding a newline", "protocol=https\nhost=quarvel.com\n\n", "get", "sec\nret",
       "Error: the credentials for quarvel.com hold a control character; not handing them to git\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmdRunner r;
    r.login("me", "stored-tok");
    // Rows without a token pass null instead of an empty string.
    testkit::ScopedEnv env("QV_TOKEN", c.token.empty() ? nullptr : c.token.c_str());
    auto res = askHelper(r, c.request, c.operation);
    EXPECT_EQ(res.exitCode, 1);
    // Nothing may be printed before the failure. The answer is one key=value per line, so the
    // token "sec\nret" would reach git as password=sec followed by a stray line "ret".
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, c.err);
  }
}

TEST(AuthGitCredential, IsHiddenFromHelpSchemaAndCompletion) {
  auto help = testkit::runQv({"auth", "--help"});
  // Finding setup-git first shows that the commands of this group are listed at all; without it
  // the missing git-credential would prove nothing.
  EXPECT_NE(help.out.find("setup-git"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("git-credential"), std::string::npos) << help.out;
  auto schema = testkit::runQv({"schema"});
  ASSERT_EQ(schema.exitCode, 0);
  EXPECT_NE(schema.out.find("\"setup-git\""), std::string::npos);
  EXPECT_EQ(schema.out.find("git-credential"), std::string::npos);
  auto complete = testkit::runQv({"__complete", "auth", ""});
  // A completion line holds the name, a tab and the description, so the tab makes this match the
  // name itself.
  EXPECT_NE(complete.out.find("setup-git\t"), std::string::npos) << complete.out;
  EXPECT_EQ(complete.out.find("git-credential"), std::string::npos) << complete.out;
  auto all = testkit::runQv({"help", "--search", "git"});
  EXPECT_EQ(all.out.find("git-credential"), std::string::npos) << all.out;
}

// With the address in the key, git uses the helper for this host and leaves the other hosts alone.
const std::string kHelperKey = "credential.https://quarvel.com.helper";

// The command runs inside the test program, so the path it registers for itself is that of the
// test binary.
std::string selfHelper() { return cmd::auth::gitCredentialHelper(std::filesystem::read_symlink("/proc/self/exe").string()); }

TEST(AuthSetupGit, ConfiguresOnlyThisHostOnceAndNeverWithTheToken) {
  struct Case {
    const char* name;
    std::optional<std::string> current;  // git's answer to --get-all; nullopt: no value
    bool writes;
  };
  // git prints one value per line, so a leading newline is an empty value, which makes git forget
  // the helpers configured before it. Only that empty value followed by exactly this helper counts
  // as done. An extra helper in front, or the path of another qv, causes a rewrite.
  const Case cases[] = {
      {"nothing configured", std::nullopt, true},
      {"another helper", "store\n", true},
      {"this helper after another", "store\n\n" + selfHelper() + "\n", true},
      {"another qv", "\n!'/old/qv' auth git-credential\n", true},
      {"already configured", "\n" + selfHelper() + "\n", false},
  };
  const std::string getAll = "config --global --get-all --end-of-options " + kHelperKey;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmdRunner r;
    r.login("me", "tok-123");
    if (c.current) r.git->stub(getAll, *c.current);
    else r.git->stub(getAll, "", "exit status 1");
    // The trailing space is an empty last argument: the words of a command are joined with spaces
    // here.
    r.git->stub("config --global --replace-all --end-of-options " + kHelperKey + " ", "");
    r.git->stub("config --global --add --end-of-options " + kHelperKey + " " + selfHelper(), "");
    auto res = r.run({"auth", "setup-git"});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    // The order matters. Replacing everything with the empty value comes first and adding the
    // helper second; the other way round the helper would be wiped out again.
    std::vector<std::string> expected{getAll};
    if (c.writes) {
      expected.push_back("config --global --replace-all --end-of-options " + kHelperKey + " ");
      expected.push_back("config --global --add --end-of-options " + kHelperKey + " " + selfHelper());
    }
    EXPECT_EQ(r.git->commands(), expected);
    EXPECT_EQ(res.out, std::string(c.writes ? "✓ Configured" : "✓ Already configured") +
                           " git to sign in to https://quarvel.com with qv\n  " + kHelperKey + " = " + selfHelper() +
                           "\n");
    // Arguments of a running process can be seen by other processes, so the token must not be
    // among them.
    for (const auto& call : r.git->calls())
      for (const auto& arg : call.args) EXPECT_EQ(arg.find("tok-123"), std::string::npos) << arg;
  }
}

TEST(AuthSetupGit, NeedsAStoredSignInForTheHost) {
  CmdRunner r;
  testkit::ScopedEnv env("QV_TOKEN", "env-tok");  // not a stored sign-in
  auto res = r.run({"auth", "setup-git"});
  EXPECT_EQ(res.exitCode, 4);
  EXPECT_EQ(res.err, "Error: not logged in to quarvel.com; run qv auth login\n");

  r.login("me", "tok-123");
  // A sign-in for one host does not count for another.
  auto other = r.run({"auth", "setup-git", "--hostname", "git.example.org"});
  EXPECT_EQ(other.exitCode, 4);
  EXPECT_EQ(other.err, "Error: not logged in to git.example.org; run qv auth login\n");
  auto bad = r.run({"auth", "setup-git", "--hostname", "https://quarvel.com/x"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "Error: invalid host: use a trusted hostname such as quarvel.com\n");
  // Each refusal above comes before git is run, so even the current value is not read.
  EXPECT_TRUE(r.git->calls().empty());

  // Another host signed in is configured under its own address.
  r.login("ann", "enterprise-tok", "git.example.org");
  const std::string key = "credential.https://git.example.org.helper";
  r.git->stub("config --global --get-all --end-of-options " + key, "", "exit status 1");
  r.git->stub("config --global --replace-all --end-of-options " + key + " ", "");
  r.git->stub("config --global --add --end-of-options " + key + " " + selfHelper(), "");
  // The host is written in lower case into the key, which is why the prepared commands above
  // match.
  auto ok = r.run({"auth", "setup-git", "--hostname", "Git.Example.org"});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  // One call reads the current value, one replaces it with the empty value and one adds the
  // helper.
  EXPECT_EQ(r.git->calls().size(), 3u);
}

// git gives the helper to the shell: whatever the path holds, the shell
// must read back exactly that path and the two words after it.
TEST(AuthSetupGit, TheHelperPathSurvivesTheShell) {
  // The paths hold a space, a single quote, and then $(...), backquotes and a backslash, each of
  // which the shell would act on if it were not quoted.
  for (const std::string path : {"/usr/bin/qv", "/opt/my tools/qv", "/home/o'brien/bin/qv", "/x/$(touch y)/`z`/\\/qv"}) {
    SCOPED_TRACE(path);
    const std::string helper = cmd::auth::gitCredentialHelper(path);
    // A leading "!" tells git to run the rest as a shell command. The test drops it and adds the
    // operation at the end, as git does.
    ASSERT_TRUE(helper.starts_with("!"));
    git::ProcessRunner sh("sh");
    git::Invocation inv;
    // printf uses its format again for each argument and so prints one word per line. A path split
    // at its space would show up as an extra line.
    inv.args = {"-c", "printf '%s\\n' " + helper.substr(1) + " get"};
    auto res = sh.run(inv);
    ASSERT_TRUE(res.ok()) << res.error->message();
    EXPECT_EQ(res.output, path + "\nauth\ngit-credential\nget\n");
  }
}

}  // namespace
}  // namespace qv
