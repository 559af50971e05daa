/*
 * Wires a command factory to fakes held by the runner, executes argument lists against it
 * in-process and collects the resulting text and exit code. The constructor fills the factory's
 * hooks; the setup methods then replace single hooks or the streams, so call them before the run
 * they should affect. Requests and opened addresses add up over several runs of one runner, while
 * captured output starts empty each time.
 */
#include "testkit/lib/cmd_runner.h"

#include "api/http_client.h"
#include "app/execute.h"
#include "config/config.h"

#include <stdexcept>

namespace qv::testkit {

CmdRunner::CmdRunner() {
  factory.io = io.get();
  std::string dir = configDir.path();
  env.set("QV_CONFIG_DIR", dir.c_str());
  for (const char* name : {"QV_TOKEN", "QUARVEL_TOKEN", "QV_HOST", "QV_GIT_PROTOCOL", "QV_DEBUG", "QV_API_DEBUG",
                           "QV_TIMEOUT", "QV_TEST_DISABLE_PROMPT", "NO_COLOR"})
    env.set(name, nullptr);
  // The lambda below holds its own shared pointers, so assigning another object to http or clock
  // later does not reach the clients it makes.
  auto transport = http;
  auto fakeClock = clock;
  factory.httpClient = [transport, fakeClock]() -> Result<std::shared_ptr<api::HttpClient>> {
    return std::make_shared<api::HttpClient>(transport, std::chrono::seconds(30), fakeClock);
  };
  factory.config = [dir]() -> Result<std::shared_ptr<config::Config>> {
    return std::shared_ptr<config::Config>(std::make_shared<config::FileConfig>(dir));
  };
  factory.baseRepo = []() -> Result<std::string> { return Error::make("not in a git repository"); };
  factory.branch = []() -> Result<std::string> { return Error::make("not in a git repository"); };
  // Captures this, so the runner must stay at the same address while the factory is in use.
  factory.browser = [this](std::string_view url) -> Status {
    opened.emplace_back(url);
    return {};
  };
  factory.now = Timestamp::now;
  factory.gitRunner = [fake = git]() -> std::shared_ptr<git::Runner> { return fake; };
}

void CmdRunner::login(const std::string& user, const std::string& token, const std::string& host) {
  auto cfg = factory.config();
  auto st = (*cfg)->authentication().login(host, user, token, "https", false);
  if (!st) throw std::runtime_error("login failed: " + st.error().message());
}

void CmdRunner::setBaseRepo(const std::string& ownerName) {
  factory.baseRepo = [ownerName]() -> Result<std::string> { return ownerName; };
}

void CmdRunner::answerPrompt(const std::string& answer) {
  io = IOStreams::test(answer);
  io->setStdinTTY(true);
  io->setPromptDisabled(false);
  // The assignment above destroyed the previous streams, and the factory holds only a raw pointer,
  // so it must be pointed at the new ones.
  factory.io = io.get();
}

std::vector<std::string> trace(const CmdRunner& r) {
  std::vector<std::string> out;
  for (const auto& q : r.http->requests()) out.push_back(q.method + " " + q.path + (q.query.empty() ? "" : "?" + q.query));
  return out;
}

CmdResult CmdRunner::run(const std::vector<std::string>& args) {
  io->testOut()->clear();
  io->testErr()->clear();
  Status st = qv::execute(stamps, factory, argv0, args);
  CmdResult r;
  // finishRun also receives the streams, so the captured text is read only after it.
  r.exitCode = finishRun(*io, st);
  r.out = io->testOut()->str();
  r.err = io->testErr()->str();
  return r;
}

CmdResult runQv(const std::vector<std::string>& args) {
  CmdRunner runner;
  return runner.run(args);
}

}  // namespace qv::testkit
