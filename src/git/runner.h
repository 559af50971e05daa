#pragma once
// Running the `git` program. Commands talk to a Runner so tests can script
// git's answers; ProcessRunner is the real thing.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace qv::git {

// Extra variables for the child, on top of this process's environment.
using EnvMap = std::map<std::string, std::string>;

enum class OutputMode {
  Stdout,    // standard output only; standard error is swallowed
  Combined,  // standard output and standard error interleaved as written
  Forward,   // each stream handed to its sink as it arrives; nothing is kept
};

// Receives a child's output piece by piece, as it is written.
using OutputSink = std::function<void(std::string_view)>;

struct Invocation {
  std::vector<std::string> args;  // arguments after "git"
  std::string dir;                // working directory; empty: the current one
  EnvMap extraEnv;
  OutputMode mode = OutputMode::Stdout;
  // Where Forward sends standard output and standard error; an empty sink drops.
  OutputSink outSink{};
  OutputSink errSink{};
};

struct RunResult {
  std::string output;
  // Set when git could not be started or exited unsuccessfully ("exit status 128").
  std::optional<Error> error;
  bool ok() const { return !error.has_value(); }
};

class Runner {
 public:
  virtual ~Runner() = default;
  virtual RunResult run(const Invocation& inv) = 0;
};

// Starts `program` (searched on PATH) with an argument vector, never through a shell.
// Standard input is /dev/null.
class ProcessRunner final : public Runner {
 public:
  explicit ProcessRunner(std::string program = "git") : program_(std::move(program)) {}
  RunResult run(const Invocation& inv) override;

 private:
  std::string program_;
};

// This process's environment with `extra` laid over it: an extra variable
// replaces any inherited one of the same name. Entries are "NAME=value".
std::vector<std::string> mergedEnvironment(char** base, const EnvMap& extra);

}  // namespace qv::git
