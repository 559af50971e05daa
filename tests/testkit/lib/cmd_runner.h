#pragma once
// Runs the real command tree in-process with in-memory streams, the way the
// entry point does, and captures what a user would see.
#include <string>
#include <vector>

#include "app/stamps.h"
#include "cmdutil/factory.h"
#include "term/iostreams.h"
#include "testkit/fake_git_runner.h"
#include "testkit/lib/fake_transport.h"
#include "testkit/testkit.h"

namespace qv::testkit {

struct CmdResult {
  std::string out;
  std::string err;
  int exitCode = 0;
};

struct CmdRunner {
  BuildStamps stamps{"1.2.3", "abc123", "2026-06-03T04:47:32Z"};
  std::string argv0 = "qv";
  std::unique_ptr<IOStreams> io = IOStreams::test();
  // A fresh configuration directory (also exported as QV_CONFIG_DIR, which the
  // authenticated client reads); baseRepo and branch fail unless a test sets them.
  TempDir configDir;
  ScopedEnv env;
  // Every HTTP client the commands make sends through this fake, with a fake clock.
  std::shared_ptr<FakeTransport> http = std::make_shared<FakeTransport>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // The git the commands run: answers only what a test stubs.
  std::shared_ptr<FakeGitRunner> git = std::make_shared<FakeGitRunner>();
  // Addresses the commands asked the browser to open; no browser is started.
  std::vector<std::string> opened;
  Factory factory;

  CmdRunner();
  // Stores a signed-in user for `host` (the default host unless given).
  void login(const std::string& user = "me", const std::string& token = "tok-123",
             const std::string& host = "quarvel.com");
  // Makes the working copy's repository owner/name.
  void setBaseRepo(const std::string& ownerName);
  // Standard input becomes a terminal holding `answer`, so confirmations are asked.
  void answerPrompt(const std::string& answer);
  CmdResult run(const std::vector<std::string>& args);
};

// The requests a runner's commands sent, as "METHOD path?query".
std::vector<std::string> trace(const CmdRunner& r);

// One-shot form.
CmdResult runQv(const std::vector<std::string>& args);

}  // namespace qv::testkit
