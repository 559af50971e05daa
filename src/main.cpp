// Entry point: stamp the build, run one command, print a failure, exit with its code.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/execute.h"
#include "term/iostreams.h"

namespace {

int run(int argc, char** argv) {
  qv::BuildStamps stamps{qv::kBuildVersion, qv::kBuildCommit, qv::kBuildDate};
  qv::applyVcsSettings(stamps, qv::buildSettings());

  auto io = qv::IOStreams::system();
  qv::Factory factory = qv::newFactory(*io);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  qv::Status st = qv::execute(stamps, factory, argc > 0 ? argv[0] : "qv", args);
  return qv::finishRun(*io, st);
}

}  // namespace

int main(int argc, char** argv) {
  int code = run(argc, argv);
#ifdef QV_SKIP_STATIC_DESTRUCTORS
  // Everything the run owned is released by now; static objects hold only
  // memory, and destroying them would touch pages for nothing at every exit.
  std::fflush(nullptr);
  _exit(code);
#else
  return code;  // sanitizer builds keep the normal exit, where leak checks run
#endif
}
