/*
 * Shows how many lines each author added and deleted on a branch, with the total number of
 * commits. statsRun checks the shape of the dates, passes the filters on to the service and prints
 * the answer as JSON or through renderStats. No counting is done here: the figures are the
 * service's own.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/repos.h"
#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::repo {
namespace {

struct StatsOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string branch;
  std::string author;
  bool onlySelf = false;
  std::string since;
  std::string until;
  cmdutil::JsonOutput json;
};

// Four digits, two, two; the ranges of month and day are the service's business.
bool isDateShape(std::string_view s) {
  // The length test comes first and keeps the fixed indexes below within the text. "2026-1-05" has
  // 9 characters and fails here.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  // These are the positions other than the dashes at 4 and 7. "2026-13-99" passes, since just
  // digits are asked for.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::string renderStats(const api::CommitStatistics& st, const ColorScheme& cs) {
  std::string s = fmt::format("\n{}: {}\n\n", cs.bold("Total commits"), st.total);
  // With no authors the table is left out and the total stands alone.
  if (st.statistics.empty()) return s;
  s += cs.bold("By Author:") + "\n\n";
  s += fmt::format("{:<20} {:>10} {:>10} {:>10}\n", "Author", "Additions", "Deletions", "Total");
  s += std::string(52, '-') + "\n";
  // The widths match the header line above, so change both together. They are minimums: an author
  // name longer than 20 characters is not cut and pushes its row to the right.
  for (const auto& a : st.statistics)
    s += fmt::format("{:<20} {:>10} {:>10} {:>10}\n", a.author, a.additions, a.deletions, a.total);
  return s + "\n";
}

Status statsRun(StatsOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // An empty date means no bound was given and skips the shape check; it goes into the query as it
  // is. The two dates are not compared with each other.
  if (!o.since.empty() && !isDateShape(o.since)) return Error::cli(ExitCode::Usage, "--since must be in YYYY-MM-DD format");
  if (!o.until.empty() && !isDateShape(o.until)) return Error::cli(ExitCode::Usage, "--until must be in YYYY-MM-DD format");
  // Filled by position. since and until are both strings, so swapping them would compile and turn
  // the range around.
  api::CommitStatisticsOptions q{o.branch, o.author, o.onlySelf, o.since, o.until};
  auto st = api::getCommitStatistics(*t->client, t->repo, q);
  if (!st) return Error::wrap("failed to get commit statistics", st.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, st->toJson());
  o.io->out().write(renderStats(*st, cs));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdStats(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "stats", "Get code contribution statistics", statsRun);
  cmd->longText = "Get code contribution statistics for a Quarvel repository.";
  cmd->example =
      "  # Statistics of a branch\n"
      "  $ qv repo stats -R owner/repo --branch main\n\n"
      "  # One author's statistics\n"
      "  $ qv repo stats -R owner/repo --branch main --author alice\n\n"
      "  # Only your own\n"
      "  $ qv repo stats -R owner/repo --branch main --only-self\n\n"
      "  # A date range\n"
      "  $ qv repo stats -R owner/repo --branch main --since 2026-01-01 --until 2026-06-30\n\n"
      "  # Output as JSON\n"
      "  $ qv repo stats -R owner/repo --branch main --json";
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->branch, "branch", 'b', "main", "Branch name (required)");
  // The user has to name the branch.
  cmd->markFlagRequired("branch");
  fl.addString(&o->author, "author", 'a', "", "Filter by author username");
  fl.addBool(&o->onlySelf, "only-self", 0, false, "Only show your own stats");
  fl.addString(&o->since, "since", 0, "", "Only commits after this date (YYYY-MM-DD)");
  fl.addString(&o->until, "until", 0, "", "Only commits before this date (YYYY-MM-DD)");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
