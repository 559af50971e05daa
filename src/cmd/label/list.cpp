#include "api/labels.h"
#include "cmd/label/label.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/repo_helpers.h"
#include "output/table.h"
#include "term/color.h"

namespace qv::cmd::label {

Status listRun(ListOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  auto labels = qv::api::listRepoLabels(*t->client, t->repo, {o.limit, o.page});
  if (!labels) return Error::wrap("failed to list labels", labels.error());
  if (o.json) return cmdutil::writeJSON(o.io->out(), *labels);
  if (labels->empty()) {
    o.io->out().write("No labels found\n");
    return {};
  }
  output::Table table({{0, "  ", true}}, &cs);
  for (const auto& l : *labels) table.addRow({{l.name, &ColorScheme::bold}, l.description});
  std::string text = "\n";
  table.write(text);
  text += "\n";
  o.io->out().write(text);
  return {};
}

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "list", "List labels", listRun);
  cmd->longText = "List labels in a Quarvel repository.";
  cmd->example =
      "  # List labels of a repository\n"
      "  $ qv label list -R owner/repo\n\n"
      "  # Second page of 50\n"
      "  $ qv label list --limit 50 --page 2\n\n"
      "  # Output as JSON\n"
      "  $ qv label list --json";
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addInt(&opts->limit, "limit", 'L', 30, "Maximum number of labels to list");
  cmd->flags().addInt(&opts->page, "page", 0, 1, "Page number");
  cmdutil::addJSONFlag(*cmd, &opts->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::label
