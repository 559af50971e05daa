#pragma once
// The skeleton every command follows:
//
//   struct ViewOptions : cmdutil::CommandOptions { std::string repository; int number = 0; bool json = false; };
//   Status viewRun(ViewOptions& o);
//   std::unique_ptr<cli::Command> newCmdView(Factory& f) {
//     auto [cmd, o] = cmdutil::newCommand(f, "view <number>", "View an issue", viewRun);
//     cmd->args = cli::exactArgs(1);
//     cmd->bindIntArg(&o->number, "invalid issue number");
//     cmd->flags().addBool(&o->json, "json", 0, false, "Output as JSON");
//     return std::move(cmd);
//   }
//
// Flags and positional arguments are stored in the options before the run
// function is called; everything else comes from the factory.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cli/command.h"
#include "cmdutil/factory.h"
#include "term/iostreams.h"

namespace qv::cmdutil {

struct CommandOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  cli::Command* command = nullptr;

  // Whether the flag was given on the command line (not just defaulted).
  bool flagChanged(std::string_view name) const { return command && command->flagChanged(name); }
};

template <class Options>
struct NewCommand {
  std::unique_ptr<cli::Command> cmd;
  std::shared_ptr<Options> opts;
};

template <class Options>
NewCommand<Options> newCommand(Factory& f, std::string use, std::string shortText, Status (*run)(Options&)) {
  auto opts = std::make_shared<Options>();
  opts->io = f.io;
  opts->factory = &f;
  auto cmd = std::make_unique<cli::Command>(std::move(use), std::move(shortText));
  opts->command = cmd.get();
  cmd->run = [opts, run](cli::Command&, const cli::Args&) { return run(*opts); };
  return {std::move(cmd), std::move(opts)};
}

}  // namespace qv::cmdutil
