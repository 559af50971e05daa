#include "app/execute.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "app/command_name.h"
#include "cmd/root/root.h"
#include "core/error.h"
#include "term/iostreams.h"

namespace qv {

Status execute(const BuildStamps& stamps, Factory& f, const std::string& argv0, const std::vector<std::string>& args) {
  std::string name = resolveCommandName(std::getenv("QUARVEL_CLI_COMMAND_NAME"), argv0);
  // Running out of memory ends the command like any failure: the stack
  // unwinds, so temporary files and half-written downloads are removed.
  try {
    auto root = cmd::newRootCmd(stamps, f, name);
    root->setOut(&f.io->out());
    return cli::execute(*root, args);
  } catch (const std::bad_alloc&) {
    return Error::make("out of memory");
  }
}

int finishRun(IOStreams& io, const Status& st) {
  OutStream& out = io.out();
  OutStream& err = io.errOut();
  out.flush();
  const bool outLost = !out.good();
  // Whoever read the output has gone; nobody is left to tell.
  const bool readerGone = outLost && out.errorNumber() == EPIPE;
  int code = 0;
  if (!st) {
    code = exitCode(&st.error());
    if (!readerGone) err.write("Error: " + st.error().message() + "\n");
  } else if (outLost) {
    code = 1;
    if (!readerGone) err.write("Error: failed to write output: " + out.errorText() + "\n");
  }
  err.flush();
  if (!err.good() && code == 0) code = 1;
  return code;
}

}  // namespace qv
