/*
 * Looks for extension programs on PATH and prints them, as a JSON array of name and path or as a
 * two-column table. newCmdList ties the flags to a ListOptions, which listRun reads when the
 * command runs.
 */
#include "cmd/extension/extension.h"
#include "cmdutil/command.h"
#include "cmdutil/extensions.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "output/table.h"

namespace qv::cmd::extension {
namespace {

struct ListOptions : cmdutil::CommandOptions {
  cmdutil::JsonOutput json;
};

Status listRun(ListOptions& o) {
  auto found = cmdutil::findExtensions(cmdutil::searchPath(), o.command->root());
  // Handled before the empty check, so a script that asks for JSON gets an empty array rather than
  // a sentence on standard error.
  if (o.json) {
    Json list = Json::array();
    for (const auto& e : found) list.push_back(Json{{"name", e.name}, {"path", e.path}});
    return cmdutil::printJSON(*o.io, o.json, list);
  }
  if (found.empty()) {
    o.io->errOut().write("No extensions found on PATH\n");
    return {};
  }
  output::Table table({{0, "  "}, {0}});
  for (const auto& e : found) table.addRow({e.name, e.path});
  std::string text;
  table.write(text);
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "list", "List the extensions found on PATH", listRun);
  cmd->longText = "List the extensions found on PATH: each name with the program it runs.";
  cmd->example =
      "  $ qv extension list\n"
      "  $ qv extension list --json";
  cmd->args = cli::noArgs();
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  // cmd is a structured binding, which a plain return would try to copy; a unique_ptr has to be
  // moved out explicitly.
  return std::move(cmd);
}

}  // namespace qv::cmd::extension
