#pragma once
// Runs the real command tree in-process with in-memory streams, the way the
// entry point does, and captures what a user would see.
#include <string>
#include <vector>

#include "app/stamps.h"
#include "cmdutil/factory.h"
#include "term/iostreams.h"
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
  // A fresh configuration directory; baseRepo and branch fail unless a test sets them.
  TempDir configDir;
  Factory factory;

  CmdRunner();
  CmdResult run(const std::vector<std::string>& args);
};

// One-shot form.
CmdResult runQv(const std::vector<std::string>& args);

}  // namespace qv::testkit
