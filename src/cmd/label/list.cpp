/*
 * Lists one page of a repository's labels. newCmdList binds the paging and output flags to a
 * ListOptions; listRun settles the output form, fetches the page and hands printList both a JSON
 * document and a callback that writes the text rows.
 */
#include "api/labels.h"
#include "cmd/label/label.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "output/table.h"
#include "term/color.h"

namespace qv::cmd::label {
namespace {

struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  int limit = 30;
  int page = 1;
  cmdutil::ListOutputFlags output;
};

// Bold names in one column, each description after two spaces.
Status writeLabelRows(OutStream& w, const qv::api::List<qv::api::Label>& labels, const ColorScheme& cs) {
  output::Table table({{0, "  ", true}}, &cs);
  for (const auto& l : labels) table.addRow({{l.name, &ColorScheme::bold}, l.description});
  // The table is collected in a string framed by blank lines and goes out in a single write.
  std::string text = "\n";
  table.write(text);
  text += "\n";
  w.write(text);
  return {};
}

Status listRun(ListOptions& o) {
  // Resolved first, so unusable output flags end the run before a client is created or a request
  // made.
  auto out = cmdutil::resolveListOutput(o.output);
  if (!out) return out.error();
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  // Filled by position, limit then page: --limit 50 --page 2 passes {50, 2}.
  auto labels = qv::api::listRepoLabels(*t->client, t->repo, {o.limit, o.page});
  if (!labels) return Error::wrap("failed to list labels", labels.error());
  // The callback holds references to labels and cs, which are locals here, so it may be used only
  // while this call lasts.
  return cmdutil::printList(
      *o.io, *out, labels->empty(), "No labels found\n", cmdutil::jsonDocument(*labels),
      [&](OutStream& w) { return writeLabelRows(w, *labels, cs); });
}

}  // namespace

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
  // The defaults 30 and 1 also stand in ListOptions; change both places together.
  cmd->flags().addInt(&opts->limit, "limit", 'L', 30, "Maximum number of labels to list");
  cmd->flags().addInt(&opts->page, "page", 0, 1, "Page number");
  cmdutil::addListOutputFlags(*cmd, &opts->output, cmdutil::kListJson);
  return std::move(cmd);
}

}  // namespace qv::cmd::label
