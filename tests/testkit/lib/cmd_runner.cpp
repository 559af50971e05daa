#include "testkit/lib/cmd_runner.h"

#include "app/execute.h"

namespace qv::testkit {

CmdRunner::CmdRunner() {
  factory.io = io.get();
  std::string dir = configDir.path();
  factory.config = [dir]() -> Result<std::shared_ptr<config::Config>> {
    return std::shared_ptr<config::Config>(std::make_shared<config::FileConfig>(dir));
  };
  factory.baseRepo = []() -> Result<std::string> { return Error::make("not in a git repository"); };
  factory.branch = []() -> Result<std::string> { return Error::make("not in a git repository"); };
}

CmdResult CmdRunner::run(const std::vector<std::string>& args) {
  io->testOut()->clear();
  io->testErr()->clear();
  Status st = qv::execute(stamps, factory, argv0, args);
  CmdResult r;
  if (!st) {
    io->errOut().write("Error: " + st.error().message() + "\n");
    r.exitCode = exitCode(&st.error());
  }
  r.out = io->testOut()->str();
  r.err = io->testErr()->str();
  return r;
}

CmdResult runQv(const std::vector<std::string>& args) {
  CmdRunner runner;
  return runner.run(args);
}

}  // namespace qv::testkit
