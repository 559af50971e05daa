#pragma once
// Runs the built qv binary as a subprocess against the local test service:
// with pipes (arguments, environment, standard input), or in a
// pseudo-terminal with scripted typing.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/service/service.h"
#include "testkit/testkit.h"

namespace qv::e2e {

struct RunResult {
  std::string out;
  std::string err;   // empty for a pseudo-terminal run: both streams land in `out`
  int exitCode = -1; // -1 when the process was killed
  int signal = 0;    // the signal that ended it, or 0
  bool echoAtEnd = false;  // a pseudo-terminal run: the terminal echoed when the program had ended
  long peakRssKb = 0;     // the program's peak resident memory (runLarge only)
  uint64_t outBytes = 0;  // everything written to standard output, kept in `out` or not
  uint64_t outHash = 0;   // fnv1a of everything written to standard output
};

// 64-bit FNV-1a, continued from `hash`.
uint64_t fnv1a(std::string_view data, uint64_t hash = 0xcbf29ce484222325ULL);

// One exchange with a program in a pseudo-terminal: wait until `expect`
// appears in what it printed since the last exchange, optionally wait until
// the terminal's echo is off, then type `send` (or, when `signal` is set,
// send the program that signal instead).
struct PtyStep {
  std::string expect;
  std::string send;
  bool waitForEchoOff = false;
  int signal = 0;
};

using Env = std::map<std::string, std::string>;

// Argument and environment vectors for execve, valid while this lives.
struct ExecArgs {
  ExecArgs(const std::string& binary, const std::vector<std::string>& args, const Env& env);
  std::vector<std::string> argStore, envStore;
  std::vector<char*> argv, envp;
};

// Starts `binary` with exactly `env`, feeds `input` to its standard input and
// closes it, and collects both output streams. Killed after `timeoutSeconds`.
// Standard output beyond `keepOut` bytes is counted and hashed, not kept.
// It runs in `cwd` when that is not empty.
RunResult runProcess(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                     const std::string& input, int timeoutSeconds = 60, size_t keepOut = SIZE_MAX,
                     const std::string& cwd = {});
// The same in a pseudo-terminal of 80x24 that serves as all three streams.
// Fails the current test when a step's text does not appear in time.
RunResult runInPty(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                   const std::vector<PtyStep>& steps, int timeoutSeconds = 30, const std::string& cwd = {});

// How git reaches https://quarvel.com/ addresses: rewritten to the bare
// repositories' paths, or over HTTPS through the service's proxy to its
// smart HTTP (for a git run that only allows the https and ssh transports,
// as a fetch from a fork's address does).
enum class GitHttps { Rewrite, Served };

// The environment entries that send git to the service's bare repositories:
// "url.<git root>/.insteadOf" for "git@quarvel.com:" and (GitHttps::Rewrite)
// "https://quarvel.com/", or (GitHttps::Served) http.proxy and
// http.sslCAInfo of the service, all through GIT_CONFIG_COUNT,
// GIT_CONFIG_KEY_n and GIT_CONFIG_VALUE_n; plus a commit identity and no
// system configuration. `git remote get-url` expands the rewrites too: leave
// them out of a run that needs a remote's address as it was written.
Env gitRemoteEnv(const testsvc::TestService& service, GitHttps https = GitHttps::Rewrite);
// The git program on the harness's PATH.
const std::string& gitBinary();

// A service, a fresh home and configuration directory, and the environment
// that points qv at the service and at nothing else.
class QvSession {
 public:
  QvSession();

  testsvc::TestService& service() { return *service_; }
  const std::string& configDir() const { return configDir_; }
  // The environment every run gets; tests may change it.
  Env env;

  RunResult run(const std::vector<std::string>& args, const std::string& input = {}, const Env& extra = {});
  // run, failing the test unless qv exits 0.
  RunResult ok(const std::vector<std::string>& args, const std::string& input = {});
  // ok, with standard output read as JSON.
  Json json(const std::vector<std::string>& args);
  // For large answers: keeps only the first `keepOut` bytes of standard
  // output, and measures the program's peak memory.
  RunResult runLarge(const std::vector<std::string>& args, size_t keepOut, const Env& extra = {});
  RunResult runPty(const std::vector<std::string>& args, const std::vector<PtyStep>& steps, const Env& extra = {});
  // Where qv runs; empty: the test's own directory.
  std::string cwd;

  // gitRemoteEnv of the session's service.
  Env gitEnv(GitHttps https = GitHttps::Rewrite) const { return gitRemoteEnv(*service_, https); }
  // Runs git in `dir` with the session's environment and gitEnv(); fails the
  // test when git fails. Standard output.
  std::string git(const std::string& dir, const std::vector<std::string>& args);
  // Runs git in `dir` with the session's environment, gitEnv(https) and
  // GIT_TERMINAL_PROMPT=0, so a password prompt fails instead of waiting;
  // the result as it is.
  RunResult gitRun(const std::string& dir, const std::vector<std::string>& args, GitHttps https);
  // The session's home directory.
  const std::string& home() const { return home_.path(); }
  // A working copy of the service's "owner/name" in a new directory of the
  // session's home, cloned from https://quarvel.com/owner/name.git (its origin
  // as a user would have it), with user.name and user.email set. Its path.
  std::string workingCopy(const std::string& fullName);

 private:
  std::unique_ptr<testsvc::TestService> service_;
  testkit::TempDir home_;
  std::string configDir_;
  int copies_ = 0;
};

// The path of the qv binary under test.
const std::string& qvBinary();

}  // namespace qv::e2e
