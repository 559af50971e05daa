// Stories of signing in and of raw API requests, told with the built qv
// against the local test service.
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

using testsvc::Fault;

// Both values are searched for in the output of nearly every run, so they must be distinctive
// enough not to turn up there by chance.
constexpr const char* kAlice = "qvt_alice_5b1e0c9d";
constexpr const char* kBob = "qvt_bob_e44a71f2";

// Drives the real program in a session with its own service and config directory. GoogleTest
// builds a new fixture for each test, so no login or request log is carried over to the next one.
// A typical test signs in, runs qv, and then compares the output with what the service logged or
// with the stored auth file.
class AuthApiTest : public ::testing::Test {
 protected:
  AuthApiTest() {
    s.service().addUser("alice", kAlice, "Alice Liddell");
    s.service().addUser("bob", kBob);
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow. The bug label and milestone v1 seeded here are what the API tests later delete,
    // close or collide with.
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "alice", "name": "tea"}],
      "labels": [{"repo": "alice/tea", "name": "bug"}],
      "milestones": [{"repo": "alice/tea", "title": "v1"}]})")));
  }

  // Every run is checked for the tokens, except those that print one by design.
  RunResult run(const std::vector<std::string>& args, const std::string& input = {}, const Env& extra = {}) {
    // Tests that ask for a token on purpose call s.run directly, since this wrapper would fail
    // them.
    RunResult r = s.run(args, input, extra);
    expectNoToken(r, args);
    return r;
  }
  // For terminal runs the tests look for error messages in r.out as well, because a terminal shows
  // both output streams together.
  RunResult runPty(const std::vector<std::string>& args, const std::vector<PtyStep>& steps, const Env& extra = {}) {
    RunResult r = s.runPty(args, steps, extra);
    expectNoToken(r, args);
    return r;
  }
  // Both tokens are looked for on both streams, whichever user is signed in, so a mix-up between
  // stored and environment tokens would show too.
  static void expectNoToken(const RunResult& r, const std::vector<std::string>& args) {
    for (const char* token : {kAlice, kBob}) {
      EXPECT_EQ(r.out.find(token), std::string::npos) << "token on stdout of qv " << ::testing::PrintToString(args);
      EXPECT_EQ(r.err.find(token), std::string::npos) << "token on stderr of qv " << ::testing::PrintToString(args);
    }
  }
  // A failed ASSERT leaves only this helper, not the calling test, which goes on without a login;
  // the message printed here is then the first one to read.
  void login(const char* token = kAlice) {
    RunResult r = run({"auth", "login", "--with-token"}, std::string(token) + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The file is read anew on each call, so the result reflects the latest run of qv.
  std::string authFile() { return testkit::readFile(s.configDir() + "/auth.json"); }

  // Holds the state shared by all runs of one test: a login made in one run is found by the next.
  QvSession s;
};

TEST_F(AuthApiTest, SignsInWithATokenPipedIn) {
  RunResult r = run({"auth", "login", "--with-token"}, std::string(kAlice));  // no newline at the end
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "✓ Logged in as alice\n  Host: quarvel.com\n  Git protocol: https\n\n"
            "Token stored in local config. Environment variables still take precedence.\n");
  EXPECT_EQ(r.err, "");
  // Proven against the service before it was stored.
  auto asked = s.service().requests("GET", "/api/v5/user");
  // One request is enough: the answer that proves the token also supplies the user name printed
  // above.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].header("Authorization"), std::string("Bearer ") + kAlice);
  EXPECT_NE(authFile().find("alice"), std::string::npos);

  // Only the first line is the token.
  r = run({"auth", "login", "--with-token", "--hostname", "quarvel.test", "-p", "ssh"},
          std::string(kBob) + "\nsomething else\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The second login succeeds while alice is still signed in at the other host, and the name bob
  // comes from the token on the first line.
  EXPECT_NE(r.out.find("Logged in as bob\n  Host: quarvel.test\n  Git protocol: ssh\n"), std::string::npos) << r.out;
}

TEST_F(AuthApiTest, RefusesToSignInWithoutAUsableToken) {
  // An empty err means that only the exit code is compared, as for the host written with a scheme.
  // The other cases are no input, blank input and piped input without `--with-token`.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"auth", "login", "--with-token"}, "", 2, "Error: no token provided on stdin\n"},
      {{"auth", "login", "--with-token"}, "  \n", 2, "Error: no token provided on stdin\n"},
      {{"auth", "login"}, std::string(kAlice) + "\n", 2, "Error: interactive login requires a TTY; use --with-token\n"},
      {{"auth", "login", "--with-token", "--hostname", "https://quarvel.com"}, std::string(kAlice) + "\n", 1, ""},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
  // Checked once after the loop, so it covers all four cases together.
  EXPECT_TRUE(s.service().requests().empty()) << "no request before the token and host are known";

  // A token the service does not know is not stored.
  RunResult r = run({"auth", "login", "--with-token"}, "qvt_wrong\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err.rfind("Error: failed to verify token: HTTP 401: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("qvt_wrong"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // Asking for the status in a new run shows that nothing was stored, without relying on the
  // layout of the file.
  r = run({"auth", "status"});
  EXPECT_NE(r.out.find("Not logged in"), std::string::npos) << r.out;
}

TEST_F(AuthApiTest, SignsInAtTheInteractivePromptWithoutEchoingTheToken) {
  // The carriage return is what the Enter key sends. The echo itself is checked inside runPty: an
  // echoed token would be part of the terminal output that expectNoToken searches.
  RunResult r = runPty({"auth", "login"}, {{"? Paste your authentication token: ", std::string(kAlice) + "\r", true}});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Tip: Authenticate with Quarvel"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("✓ Logged in as alice"), std::string::npos) << r.out;
  EXPECT_NE(authFile().find("alice"), std::string::npos);

  // A token ended by the end of input instead of a newline is not taken.
  r = runPty({"auth", "logout", "--yes"}, {});
  // Ctrl-D is sent twice: on a terminal in line mode the first hands over the pending characters
  // without a newline, and the second, on an empty line, is read as the end of input.
  r = runPty({"auth", "login"}, {{"? Paste your authentication token: ", std::string(kAlice) + "\x04\x04", true}});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Error: failed to read token: EOF"), std::string::npos) << r.out;
  // The logout above removed alice from the file, so her absence now shows that the broken-off
  // login stored nothing.
  EXPECT_EQ(authFile().find("alice"), std::string::npos);

  // Prompts switched off: a terminal is not enough.
  r = runPty({"auth", "login"}, {}, {{"QV_TEST_DISABLE_PROMPT", "1"}});
  // Same exit code and message as for piped input, though this run has a terminal.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("interactive login requires a TTY; use --with-token"), std::string::npos) << r.out;
}

TEST_F(AuthApiTest, StatusAndTokenInTextAndJson) {
  // Being signed out is a valid answer for status, hence exit code 0; `auth token` has nothing to
  // print and ends with 4.
  RunResult r = run({"auth", "status"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "quarvel.com\n  ✗ Not logged in\n\nTo authenticate, run: qv auth login\n");
  r = run({"auth", "token"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, "Error: no authentication token found\n");

  login();
  r = run({"auth", "status"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "quarvel.com\n  ✓ Logged in as alice (config)\n  ✓ Git operations protocol: https\n");
  r = run({"auth", "status", "--json"});
  // Parsed values are compared, so neither spacing nor key order matters here.
  EXPECT_EQ(Json::parse(r.out), Json::parse(R"({"hostname": "quarvel.com", "logged_in": true, "username": "alice",
                                               "token_source": "config", "token_valid": true, "git_protocol": "https"})"));

  // The two ways of asking for the token itself.
  r = s.run({"auth", "status", "--show-token", "--json"});
  // Called through s.run because the token is expected. In JSON mode stderr stays empty: no
  // warning is printed.
  EXPECT_EQ(Json::parse(r.out)["token"], kAlice);
  EXPECT_EQ(r.err, "");
  r = s.run({"auth", "status", "--show-token"});
  EXPECT_NE(r.out.find(std::string("  ✓ Token: ") + kAlice + "\n"), std::string::npos) << r.out;
  // The warning goes to stderr, so piping stdout still passes on just the status and the token.
  EXPECT_NE(r.err.find("Warning: displaying authentication token"), std::string::npos) << r.err;
  // On a terminal the warning comes between the status and the token.
  r = s.runPty({"auth", "status", "--show-token"}, {});
  // The terminal turns each newline into \r\n. Only here can the order of the two streams be
  // checked, as both end up in the same output.
  EXPECT_NE(r.out.find("protocol: https\r\n! Warning: displaying authentication token. Do not share this output.\r\n"
                       "  ✓ Token: "),
            std::string::npos)
      << r.out;
  r = s.run({"auth", "token"});
  EXPECT_EQ(r.out, std::string(kAlice) + "\n");
  r = s.run({"auth", "token", "--json"});
  EXPECT_EQ(Json::parse(r.out), (Json{{"hostname", "quarvel.com"}, {"token", kAlice}, {"source", "config"}}));

  // A token the service no longer accepts: reported, not shown, exit 0.
  s.service().withStore([](testsvc::Store& st) { st.tokens.erase(kAlice); });
  // The token was removed from the service but is still stored locally, so status has to ask the
  // service to find out.
  r = run({"auth", "status"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "quarvel.com\n  ✗ Token is invalid or expired\n\nTo re-authenticate, run: qv auth login\n");
  r = run({"auth", "status", "--json"});
  // logged_in remains true for the stored token, while username, token_valid and git_protocol
  // disappear from the record.
  EXPECT_EQ(Json::parse(r.out), Json::parse(R"({"hostname": "quarvel.com", "logged_in": true, "token_source": "config"})"));
}

TEST_F(AuthApiTest, EnvironmentTokensComeFirstForTheDefaultHost) {
  // With alice stored first, seeing bob proves that the environment value was preferred and not
  // merely used for lack of another.
  login();
  // With both variables set, QV_TOKEN wins over QUARVEL_TOKEN. The two api cases check that real
  // requests follow the same order as the status report.
  struct Case {
    Env env;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{{"QV_TOKEN", kBob}}, {"auth", "status"}, "Logged in as bob (QV_TOKEN)"},
      {{{"QUARVEL_TOKEN", kBob}}, {"auth", "status"}, "Logged in as bob (QUARVEL_TOKEN)"},
      {{{"QV_TOKEN", kBob}, {"QUARVEL_TOKEN", kAlice}}, {"auth", "status"}, "Logged in as bob (QV_TOKEN)"},
      // An explicit host reports only what is stored for it.
      {{{"QV_TOKEN", kBob}}, {"auth", "status", "--hostname", "quarvel.com"}, "Logged in as alice (config)"},
      {{{"QV_TOKEN", kBob}}, {"api", "user"}, "\"login\":\"bob\""},
      {{{"QUARVEL_TOKEN", kBob}}, {"api", "user"}, "\"login\":\"bob\""},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.args, {}, c.env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << ::testing::PrintToString(c.args) << "\n" << r.out;
  }
  // This prints bob's token, so it bypasses the wrapper; source names the variable it was taken
  // from.
  RunResult r = s.run({"auth", "token", "--json"}, {}, {{"QUARVEL_TOKEN", kBob}});
  EXPECT_EQ(Json::parse(r.out)["source"], "QUARVEL_TOKEN");
  // The variable is not applied to another host, and nothing is stored for quarvel.test, so no
  // token is found.
  r = run({"auth", "token", "--hostname", "quarvel.test"}, {}, {{"QUARVEL_TOKEN", kBob}});
  EXPECT_EQ(r.exitCode, 4);
}

TEST_F(AuthApiTest, LogsOutOnlyWithConfirmation) {
  login();
  // Without a terminal there is nobody to ask, so the command stops instead of assuming consent.
  RunResult r = run({"auth", "logout"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");

  // The typed answer must match exactly: QUARVEL.COM is refused here, although the `--hostname`
  // value below is accepted in any case.
  r = runPty({"auth", "logout"}, {{"Type the hostname to confirm: ", "QUARVEL.COM\r"}});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("! This will log out of quarvel.com"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("confirmation did not match expected value"), std::string::npos) << r.out;
  EXPECT_NE(authFile().find("alice"), std::string::npos) << "still signed in";

  r = runPty({"auth", "logout"}, {{"Type the hostname to confirm: ", "quarvel.com\r"}});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("✓ Cleared stored authentication for quarvel.com"), std::string::npos) << r.out;
  // Code 4 from `auth token` confirms the removal by what a later command sees.
  EXPECT_EQ(run({"auth", "token"}).exitCode, 4);

  // A host written differently from what login stored still names it; an
  // environment token is pointed out because it stays in force.
  login();
  // ` Quarvel.COM ` is trimmed and lower-cased before the lookup. The hint names both variables
  // even though only QV_TOKEN is set.
  r = run({"auth", "logout", "--hostname", " Quarvel.COM ", "--yes"}, {}, {{"QV_TOKEN", kBob}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "✓ Cleared stored authentication for quarvel.com\n\n"
            "Environment token is still active. Unset it manually to fully log out:\n"
            "  unset QV_TOKEN\n  unset QUARVEL_TOKEN\n");
  EXPECT_EQ(authFile().find(kAlice), std::string::npos);
}

TEST_F(AuthApiTest, ApiSendsGetPostAndPatchWithHeadersAndInput) {
  login();
  testkit::TempDir files;
  RunResult r = run({"api", "user"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Json me = Json::parse(r.out);
  EXPECT_EQ(me["login"], "alice");
  EXPECT_EQ(r.out.back(), '\n');
  // The login already asked this address once to verify the token, so the last entry is the one
  // made by `api user`.
  auto seen = s.service().requests("GET", "/api/v5/user");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().header("Accept"), "application/json");
  EXPECT_EQ(seen.back().body, "");

  // A body from a file makes a POST; a header replaces the JSON content type.
  testkit::writeFile(files.file("issue.form"), "title=Milk+first&labels%5B%5D=bug");
  // Clearing the log first lets the check below demand exactly one entry.
  s.service().clearRequests();
  // The path gets the /api/v5 prefix, and with `--input` but no method a POST is sent. The
  // lower-case header name must replace the default content type.
  r = run({"api", "/repos/alice/tea/issues", "--input", files.file("issue.form"), "-H",
           "content-type: application/x-www-form-urlencoded", "--header", "X-Trace: a:b"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["number"], "1");
  auto log = s.service().requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, "title=Milk+first&labels%5B%5D=bug");
  EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The header is split at its first colon, so the value a:b keeps its own.
  EXPECT_EQ(log[0].header("X-Trace"), "a:b");

  // PATCH from standard input, the method written in lower case.
  s.service().clearRequests();
  // The path already starts with api/v5 and must not be prefixed twice, as the logged path shows.
  // Without a header of its own the body is sent as JSON.
  r = run({"api", "-X", "patch", "api/v5/repos/alice/tea/milestones/1", "--input", "-"}, R"({"state":"closed"})");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["state"], "closed");
  log = s.service().requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "PATCH");
  EXPECT_EQ(log[0].path, "/api/v5/repos/alice/tea/milestones/1");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");

  // Another Accept; a 204 prints nothing.
  s.service().clearRequests();
  // Deletes the label seeded in the constructor. The given Accept replaces the default
  // application/json seen earlier.
  r = run({"api", "repos/alice/tea/labels/bug", "-X", "DELETE", "-H", "Accept: text/plain"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(s.service().requests()[0].header("Accept"), "text/plain");

  // A malformed header stops before any request.
  s.service().clearRequests();
  // The header is checked before sending, so the mistake counts as a usage error, code 2.
  r = run({"api", "user", "-H", "NoColonHere"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "Error: --header must be in 'Name: value' format\n");
  EXPECT_TRUE(s.service().requests().empty());
}

TEST_F(AuthApiTest, ErrorAnswersBecomeExitCodes) {
  login();
  testkit::TempDir files;
  testkit::writeFile(files.file("blank.json"), R"({"title": ""})");
  testkit::writeFile(files.file("issue.json"), R"({"title": "As JSON"})");
  // Each status has its own exit code in this table: 401 gives 4, 404 gives 3, 409 gives 5, 400
  // gives 2, and 422 gives the general 1. The conflict arises because the label bug is already
  // seeded.
  struct Case {
    std::vector<std::string> args;
    Env env;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"api", "user"}, {{"QV_TOKEN", "qvt_nobody"}}, 4, "Error: HTTP 401: invalid access token\n"},
      {{"api", "repos/alice/missing"}, {}, 3, "Error: HTTP 404: Not Found\n"},
      {{"api", "-X", "POST", "repos/alice/tea/labels?name=bug"}, {}, 5, "Error: HTTP 409: label already exists\n"},
      {{"api", "repos/alice/tea/milestones", "--input", files.file("blank.json")}, {}, 1,
       "Error: HTTP 422: title can't be blank\n"},
      // JSON where the service wants a form.
      {{"api", "repos/alice/tea/issues", "--input", files.file("issue.json")}, {}, 2,
       "Error: HTTP 400: expected a form body (application/x-www-form-urlencoded)\n"},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.args, {}, c.env);
    EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    // The service's answer is summed up on stderr only; stdout stays empty on an error.
    EXPECT_EQ(r.out, "");
  }
  // An explicit GET keeps its method even with a body.
  s.service().clearRequests();
  RunResult r = run({"api", "user", "--method", "GET", "--input", files.file("issue.json")});
  auto gets = s.service().requests();
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].method, "GET");
  // issue.json holds `{"title": "As JSON"}`, which is 20 bytes, so the length changes with the
  // sample text.
  EXPECT_EQ(gets[0].header("Content-Length"), "20") << "the body is announced";
}

TEST_F(AuthApiTest, RetriesShowInTheServiceLogAndTheDebugOutput) {
  login();
  s.service().clearRequests();
  // Each scripted fault is used up by one request: 502, then 503, then the normal answer. That
  // makes the three log entries expected below.
  s.service().scriptFaults("GET", "/api/v5/user", {Fault::answer(502), Fault::answer(503)});
  RunResult r = run({"api", "user"}, {}, {{"QV_DEBUG", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["login"], "alice");
  auto log = s.service().requests("GET", "/api/v5/user");
  ASSERT_EQ(log.size(), 3u);
  // Repeated attempts must be signed like the first one.
  for (const auto& entry : log) EXPECT_EQ(entry.header("Authorization"), std::string("Bearer ") + kAlice);
  // The number counts attempts, the first being 1, so the first repeat is called retry 2. The wait
  // grows from 1s to 2s.
  EXPECT_NE(r.err.find("[api] retry: server error 502, waiting 1s before retry 2\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[api] retry: server error 503, waiting 2s before retry 3\n"), std::string::npos) << r.err;

  // A create whose answer is cut off is not sent a second time.
  s.service().addRepo("alice", "tea");
  s.service().clearRequests();
  s.service().scriptFaults("POST", "/api/v5/repos/alice/tea/issues", {Fault::dropped()});
  r = run({"issue", "create", "-R", "alice/tea", "-t", "Only once"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.starts_with("Error: failed to create issue: failed to read response: ")) << r.err;
  // After a cut-off answer the client cannot know whether the issue was created, and a second POST
  // could create a duplicate.
  EXPECT_EQ(s.service().requests("POST", "/api/v5/repos/alice/tea/issues").size(), 1u);

  // A status that is not worth repeating is asked once.
  s.service().clearRequests();
  s.service().scriptFaults("GET", "/api/v5/user", {Fault::answer(404)});
  r = run({"api", "user"});
  // Only one fault is scripted, so a second attempt would have got the normal answer and exit code
  // 0; code 3 and the single log entry both show there was none.
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(s.service().requests().size(), 1u);
}

}  // namespace
}  // namespace qv::e2e
