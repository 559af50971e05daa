// How a run of the built qv ends when its output cannot be delivered, and when
// a signal interrupts the hidden token prompt.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kOutputToken = "qvt_olga_61d0e2";

class OutputEndTest : public ::testing::Test {
 protected:
  OutputEndTest() {
    s.service().addUser("olga", kOutputToken);
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "olga", "name": "mill"}],
      "issues": [{"repo": "olga/mill", "title": "Wheel squeaks"}]})")));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kOutputToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }

  // qv with its standard output redirected by the shell (`redirect`).
  RunResult runRedirected(const std::string& redirect, const std::vector<std::string>& args) {
    std::vector<std::string> shArgs = {"-c", "exec \"$0\" \"$@\" " + redirect, qvBinary()};
    shArgs.insert(shArgs.end(), args.begin(), args.end());
    return runProcess("/bin/sh", shArgs, s.env, "");
  }

  // qv writing into a pipe whose reader is already gone.
  RunResult runIntoDeadPipe(const std::vector<std::string>& args, bool ignoreSigpipe) {
    testkit::TempDir dir;
    const std::string errFile = dir.file("err");
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return {};
    ::close(p[0]);
    ExecArgs exec(qvBinary(), args, s.env);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);  // an ignored signal stays ignored across exec
      int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ::dup2(p[1], 1);
      ::dup2(err, 2);
      ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
      _exit(127);
    }
    ::close(p[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.err = testkit::readFile(errFile);
    return r;
  }

  QvSession s;
};

TEST_F(OutputEndTest, OutputThatCannotBeWrittenFailsTheRun) {
  struct Case {
    std::string redirect;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {">/dev/full", {"version"}, "Error: failed to write output: No space left on device\n"},
      {">/dev/full", {"--help"}, "Error: failed to write output: No space left on device\n"},
      {">/dev/full", {"version", "--json"}, "Error: failed to write output: No space left on device\n"},
      {">/dev/full", {"issue", "list", "-R", "olga/mill"}, "Error: failed to write output: No space left on device\n"},
      {">/dev/full", {"issue", "view", "1", "-R", "olga/mill"}, "Error: failed to write output: No space left on device\n"},
      {">/dev/full", {"issue", "list", "-R", "olga/mill", "--json"},
       "Error: failed to encode JSON output: No space left on device\n"},
      // A closed descriptor is not reused for anything the program opens (the
      // connection, the lock file): the writes fail.
      {">&-", {"version"}, "Error: failed to write output: Bad file descriptor\n"},
      {">&-", {"issue", "list", "-R", "olga/mill"}, "Error: failed to write output: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    RunResult r = runRedirected(c.redirect, c.args);
    EXPECT_EQ(r.exitCode, 1) << c.redirect << " " << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << c.redirect << " " << ::testing::PrintToString(c.args);
  }
  // A closed standard error that nothing is written to loses nothing.
  RunResult r = runProcess("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&-", qvBinary(), "issue", "list", "-R", "olga/mill"},
                           s.env, "");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Wheel squeaks"), std::string::npos);
}

TEST_F(OutputEndTest, AReaderThatLeftEndsTheRunQuietlyButNotWithSuccess) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"version"}, {"issue", "list", "-R", "olga/mill"}}) {
    RunResult ignored = runIntoDeadPipe(args, true);
    EXPECT_EQ(ignored.exitCode, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(ignored.err, "") << ::testing::PrintToString(args);
    RunResult killed = runIntoDeadPipe(args, false);
    EXPECT_EQ(killed.signal, SIGPIPE) << ::testing::PrintToString(args);
    EXPECT_EQ(killed.err, "");
  }
}

// Interrupted while the token is typed unseen, the terminal echoes again and
// the process ends as that signal ends it.
TEST_F(OutputEndTest, ASignalAtTheHiddenPromptGivesTheTerminalBack) {
  struct Case {
    int signal;
    std::string typed;  // typed instead of sent, when not empty
  } cases[] = {{SIGINT, "\x03"}, {SIGTERM, ""}, {SIGHUP, ""}};
  for (const auto& c : cases) {
    PtyStep step{"? Paste your authentication token: ", c.typed, true, c.typed.empty() ? c.signal : 0};
    RunResult r = s.runPty({"auth", "login"}, {step});
    EXPECT_EQ(r.signal, c.signal) << r.out;
    EXPECT_TRUE(r.echoAtEnd) << "signal " << c.signal;
  }
  // The same prompt answered leaves echo on as well.
  RunResult r = s.runPty({"auth", "login"}, {{"? Paste your authentication token: ", std::string(kOutputToken) + "\r", true}});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(r.echoAtEnd);
}

}  // namespace
}  // namespace qv::e2e
