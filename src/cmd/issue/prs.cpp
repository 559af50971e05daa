/*
 * Shows the pull requests linked to one issue, as a JSON array or as a block of text for each.
 * newCmdPrs binds the flags and number to a PrsOptions, and prsRun fetches the whole list in one
 * call before it prints. The mode goes to the service and also decides whether the text has a
 * mergeable line.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::issue {
namespace {

// A state other than these three comes back uncoloured, so an unfamiliar value from the service is
// still shown.
std::string stateLabel(const std::string& state, const ColorScheme& cs) {
  if (state == "open") return cs.green(state);
  if (state == "closed") return cs.red(state);
  if (state == "merged") return cs.magenta(state);
  return state;
}

}  // namespace

namespace {

struct PrsOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  int mode = 0;
  cmdutil::JsonOutput json;
};

Status prsRun(PrsOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // Checked here because the flag is a plain integer: `--mode 2` gets as far as this line and ends
  // as a usage error before the request.
  if (o.mode != 0 && o.mode != 1) return Error::cli(ExitCode::Usage, "mode must be 0 or 1");

  auto prs = api::getIssuePullRequests(*t->client, t->repo, o.number, o.mode);
  if (!prs) return Error::wrap("failed to get issue pull requests", prs.error());

  // Comes before the empty check, so a script gets an empty array and not a sentence when nothing
  // is linked.
  if (o.json) {
    Json a = Json::array();
    for (const auto& pr : *prs) a.push_back(pr.toJson());
    return cmdutil::printJSON(*o.io, o.json, a);
  }
  if (prs->empty()) {
    o.io->out().write(fmt::format("No pull requests associated with issue #{}\n", o.number));
    return {};
  }
  std::string s = fmt::format("\nPull Requests for Issue #{}:\n\n", o.number);
  for (const auto& pr : *prs) {
    s += fmt::format("#{} {} {}\n", cs.bold(std::to_string(pr.number)), stateLabel(pr.state, cs), pr.title);
    // Author, head and base may be absent from a record. Each is tested before it is read, and the
    // branch line needs both ends.
    if (pr.user) s += fmt::format("  Author: {}\n", pr.user->login);
    if (pr.head && pr.base) s += fmt::format("  Branch: {} -> {}\n", pr.head->ref, pr.base->ref);
    if (!pr.assignees.empty()) {
      std::string names;
      for (const auto& u : pr.assignees) {
        // The separator goes in front of every name but the first, so two assignees give "ann,
        // bob" with no trailing comma.
        if (!names.empty()) names += ", ";
        names += u.login;
      }
      s += fmt::format("  Assignees: {}\n", names);
    }
    if (o.mode == 1) {
      // Three outcomes, not two: no value means "unknown", and only a present value is read as yes
      // or no. Testing the presence first is what makes the dereference valid.
      std::string m = !pr.canMergeCheck ? cs.yellow("unknown")
                      : *pr.canMergeCheck ? cs.green("can merge")
                                          : cs.red("cannot merge");
      s += fmt::format("  Mergeable: {}\n", m);
    }
    s += fmt::format("  {}\n\n", pr.htmlUrl);
  }
  // The text is gathered first and written in one go.
  o.io->out().write(s);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdPrs(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "prs <number>", "List Pull Requests associated with an issue", prsRun);
  cmd->longText =
      "List Pull Requests associated with an issue in a Quarvel repository.\n\n"
      "Use --mode 1 to get enhanced information including mergeable status.";
  cmd->example =
      "  # List the pull requests linked to issue 123\n"
      "  $ qv issue prs 123 -R owner/repo\n\n"
      "  # Include mergeable status\n"
      "  $ qv issue prs 123 -R owner/repo --mode 1\n\n"
      "  # Output as JSON\n"
      "  $ qv issue prs 123 -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addInt(&opts->mode, "mode", 0, 0, "Mode: 0 (default), 1 (enhanced with mergeable status)");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid issue number");
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
