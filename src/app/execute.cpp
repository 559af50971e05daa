#include "app/execute.h"

#include <cstdlib>

#include "app/command_name.h"
#include "cmd/root/root.h"
#include "term/iostreams.h"

namespace qv {

Status execute(const BuildStamps& stamps, Factory& f, const std::string& argv0, const std::vector<std::string>& args) {
  std::string name = resolveCommandName(std::getenv("QUARVEL_CLI_COMMAND_NAME"), argv0);
  auto root = cmd::newRootCmd(stamps, f, name);
  root->setOut(&f.io->out());
  return cli::execute(*root, args);
}

}  // namespace qv
