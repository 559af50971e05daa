/*
 * Runs `qv api` through a CmdRunner, which records requests and gives prepared answers in place of
 * the network. Each test prepares an answer, runs the command line, then compares the output, exit
 * code and recorded request. Together they fix how the method and body are chosen, how the answer
 * is copied out, and which mistakes must stop the command before it sends something.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

TEST(Api, GetPrintsBodyAsReceivedWithNewline) {
  CmdRunner r;
  r.login();
  r.http->respond("GET", "/api/v5/user", 200, R"({"login":"me"})");
  auto res = r.run({"api", "user"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "{\"login\":\"me\"}\n");
  const auto& req = r.http->requests().at(0);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.url, "https://api.quarvel.com/api/v5/user");
  // This is the token that login() stores when it is called without arguments.
  EXPECT_EQ(req.authorization, "Bearer tok-123");
}

TEST(Api, BodyIsCopiedWithANewlineOnlyWhereItLacksOne) {
  // The length is given for the NUL bodies because a string built from the bare literal would end
  // at the NUL. An empty body gains no newline, and a 304 still counts as success.
  struct Case {
    int status;
    std::string body, out;
  } cases[] = {{200, "a\n", "a\n"}, {200, std::string("\0", 1), std::string("\0\n", 2)}, {200, "", ""},
               {304, "not modified", "not modified\n"}};
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    r.http->respond("GET", "/api/v5/user", c.status, c.body);
    auto res = r.run({"api", "user"});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, c.out) << c.status;
  }
}

TEST(Api, MethodFollowsBodyUnlessGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    std::string method;
    std::string body;
  };
  CmdRunner probe;
  std::string file = probe.configDir.file("body.json");
  testkit::writeFile(file, "{\"title\":\"x\"}");
  // Having --input makes the request a POST even when standard input is empty. A method given by
  // hand wins, is sent in capitals, and keeps the body even for GET.
  const Case cases[] = {
      {{"--input", file}, "", "POST", "{\"title\":\"x\"}"},
      {{"--input", file, "--method", "get"}, "", "GET", "{\"title\":\"x\"}"},
      {{"--input", "-"}, "", "POST", ""},
      {{"-X", "patch", "--input", "-"}, "{\"a\":1}", "PATCH", "{\"a\":1}"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.io = IOStreams::test(c.stdinText);
    // The factory keeps its own pointer to the streams and must be set again whenever r.io is
    // replaced.
    r.factory.io = r.io.get();
    r.login();
    r.http->respond(c.method, "/api/v5/repos/o/r/issues", 201, "{}\n");
    std::vector<std::string> args{"api", "repos/o/r/issues"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    ASSERT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, "{}\n");
    EXPECT_EQ(r.http->requests().at(0).method, c.method);
    EXPECT_EQ(r.http->requests().at(0).body, c.body);
  }
}

// A pipe has no size to announce: the whole of it must still be sent.
TEST(Api, InputFileIsReadWholeBeforeTheRequest) {
  CmdRunner r;
  r.login();
  std::string fifo = r.configDir.file("body.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a fifo for writing blocks until a reader opens it. The reader is the command run on
  // this thread, so the writer needs its own, joined only after the run.
  std::thread writer([&] { testkit::writeFile(fifo, "{\"title\":\"from a pipe\"}"); });
  r.http->respond("POST", "/api/v5/repos/o/r/issues", 201, "{}");
  auto res = r.run({"api", "repos/o/r/issues", "--input", fifo});
  writer.join();
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(r.http->requests().at(0).body, "{\"title\":\"from a pipe\"}");

  // A directory can be opened but not read, hence "read" in the message. The count of one below is
  // the earlier request; this run adds none.
  auto dir = r.run({"api", "repos/o/r/issues", "--input", r.configDir.path()});
  EXPECT_EQ(dir.err, "Error: failed to read input file: read " + r.configDir.path() + ": Is a directory\n");
  EXPECT_EQ(dir.exitCode, 1);
  EXPECT_EQ(r.http->requests().size(), 1u);
}

TEST(Api, HeadersReplaceDefaultsAndMalformedOnesFailEarly) {
  CmdRunner r;
  r.login();
  r.http->respond("GET", "/api/v5/user", 200, "x");
  // Header names match without regard to case and the last one wins, so "x-a: 3" replaces "X-A: 1,
  // 2".
  auto res = r.run({"api", "/user", "-H", "Accept: text/plain", "-H", "X-A: 1, 2", "-H", "x-a: 3"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  const auto& h = r.http->requests().at(0).headers;
  EXPECT_EQ(h.get("Accept").value_or(""), "text/plain");
  EXPECT_EQ(h.get("X-A").value_or(""), "3");

  auto bad = r.run({"api", "user", "-H", "NoColon"});
  EXPECT_EQ(bad.err, "Error: --header must be in 'Name: value' format\n");
  EXPECT_EQ(bad.exitCode, 2);
  // Still the one request from the first run, so the malformed header was refused before sending.
  EXPECT_EQ(r.http->requests().size(), 1u);
}

TEST(Api, ErrorAnswersPrintOnlyTheErrorLine) {
  struct Case {
    int status;
    std::string body;
    std::string err;
    int code;
  };
  // The exit code tells scripts the kind of failure: 400 gives 2, 401 gives 4, 404 gives 3, 409
  // gives 5, and 422 gives 1. The 204 row shows that an empty success prints nothing either.
  const Case cases[] = {
      {204, "", "", 0},
      {422, R"({"message":"invalid"})", "Error: HTTP 422: invalid\n", 1},
      {404, R"({"message":"Not Found"})", "Error: HTTP 404: Not Found\n", 3},
      {409, R"({"message":"exists"})", "Error: HTTP 409: exists\n", 5},
      {400, R"({"message":"bad"})", "Error: HTTP 400: bad\n", 2},
      {401, R"({"message":"no"})", "Error: HTTP 401: no\n", 4},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    r.http->respond("DELETE", "/api/v5/x", c.status, c.body);
    auto res = r.run({"api", "x", "-X", "DELETE"});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.exitCode, c.code);
  }
}

TEST(Api, RefusesPlainHttpAndMissingCredentials) {
  CmdRunner r;
  // Runs before login(), while the runner has no credentials. The plain http case comes after it,
  // so that the address and not the missing token is what gets refused.
  auto unauth = r.run({"api", "user"});
  EXPECT_EQ(unauth.err, "Error: not authenticated. Run: qv auth login\n");
  EXPECT_EQ(unauth.exitCode, 4);
  r.login();
  auto http = r.run({"api", "http://api.quarvel.com/api/v5/user"});
  EXPECT_EQ(http.err, "Error: api endpoint must use https\n");
  EXPECT_TRUE(r.http->requests().empty());
  auto args = r.run({"api"});
  EXPECT_EQ(args.err, "Error: accepts 1 arg(s), received 0\n");
  EXPECT_EQ(args.exitCode, 2);
}

}  // namespace
}  // namespace qv
