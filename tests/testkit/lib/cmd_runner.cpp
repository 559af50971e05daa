#include "testkit/lib/cmd_runner.h"

#include "app/execute.h"

namespace qv::testkit {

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
