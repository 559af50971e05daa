/*
 * Lists one page of a repository's milestones. newCmdList binds the paging and output flags to a
 * ListOptions; listRun settles the output form, fetches the page and gives printList a JSON
 * document along with a callback that lays out the text table.
 */
#include <fmt/format.h>

#include "api/milestones.h"
#include "cmd/milestone/milestone.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "output/table.h"
#include "term/color.h"

namespace qv::cmd::milestone {
namespace {

struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  int limit = 30;
  int page = 1;
  cmdutil::ListOutputFlags output;
};

// Number, state in its colour and title; a description on a line of its own.
Status writeMilestoneRows(OutStream& w, const qv::api::List<qv::api::Milestone>& milestones, const ColorScheme& cs) {
  output::Table table({{0}, {0, "  ", true}}, &cs);
  for (const auto& m : milestones) {
    // Only the exact word "closed" gives the red cell; any other value is shown as a green "open",
    // whatever the service sent.
    const bool closed = m.state == "closed";
    output::Cell state = closed ? output::Cell("closed", &ColorScheme::red) : output::Cell("open", &ColorScheme::green);
    table.addRow({fmt::format("#{}", m.number), std::move(state), m.title});
    // The empty first cell moves the description past the number column, so it starts under the
    // state.
    if (!m.description.empty()) table.addRow({"", m.description});
  }
  std::string text = "\n";
  table.write(text);
  text += "\n";
  w.write(text);
  return {};
}

Status listRun(ListOptions& o) {
  // Comes before the client is created, so bad output flags are reported without a request.
  auto out = cmdutil::resolveListOutput(o.output);
  if (!out) return out.error();
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  // Limit first, then page; the two are matched by position.
  auto milestones = qv::api::listRepoMilestones(*t->client, t->repo, {o.limit, o.page});
  if (!milestones) return Error::wrap("failed to list milestones", milestones.error());
  // An empty page is passed on as a flag with its message, so writeMilestoneRows needs no case of
  // its own for it. The callback refers to locals of listRun and must not outlive this call.
  return cmdutil::printList(
      *o.io, *out, milestones->empty(), "No milestones found\n", cmdutil::jsonDocument(*milestones),
      [&](OutStream& w) { return writeMilestoneRows(w, *milestones, cs); });
}

}  // namespace

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "list", "List milestones", listRun);
  cmd->longText = "List milestones in a Quarvel repository.";
  cmd->example =
      "  # List milestones of a repository\n"
      "  $ qv milestone list -R owner/repo\n\n"
      "  # Second page of 50\n"
      "  $ qv milestone list --limit 50 --page 2\n\n"
      "  # Output as JSON\n"
      "  $ qv milestone list --json";
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addInt(&opts->limit, "limit", 'L', 30, "Maximum number of milestones to list");
  cmd->flags().addInt(&opts->page, "page", 0, 1, "Page number");
  cmdutil::addListOutputFlags(*cmd, &opts->output, cmdutil::kListJson);
  return std::move(cmd);
}

}  // namespace qv::cmd::milestone
