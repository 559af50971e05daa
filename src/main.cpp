// Entry point: stamp the build, run one command, print a failure, exit with its code.
#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/execute.h"

int main(int argc, char** argv) {
  qv::BuildStamps stamps{qv::kBuildVersion, qv::kBuildCommit, qv::kBuildDate};
  qv::applyVcsSettings(stamps, qv::buildSettings());

  auto io = qv::IOStreams::system();
  qv::Factory factory = qv::newFactory(*io);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  qv::Status st = qv::execute(stamps, factory, argc > 0 ? argv[0] : "qv", args);
  io->out().flush();
  if (!st) {
    io->errOut().write("Error: " + st.error().message() + "\n");
    return qv::exitCode(&st.error());
  }
  return 0;
}
