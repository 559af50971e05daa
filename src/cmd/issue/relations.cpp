/*
 * Builds a table of which pull requests belong to which issues in a repository. relationsRun lists
 * the issues, looks up the pull requests of each, and flattens the pairs into RelationRow values
 * without duplicates. The rows are then sorted by pull request, which the text output depends on
 * to print one heading per pull request with its issues beneath. JSON output uses the same sorted
 * rows, one object per pair.
 */
#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "api/issues.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"

namespace qv::cmd::issue {
namespace {

// One issue and pull request pair. The row is filled by position with a braced list, and nearly
// all fields are strings, so a changed field order would still compile but put values in the wrong
// place.
struct RelationRow {
  std::string issueNumber, issueTitle, issueState, issueUrl;
  int64_t prNumber = 0;
  std::string prTitle, prState, prUrl;

  // Nests the flat row as {"issue": {...}, "pr": {...}}. The issue number is written as a string
  // and the pull request number as an integer, following the field types.
  Json toJson() const {
    Json issue = Json::object();
    issue["number"] = issueNumber;
    issue["title"] = issueTitle;
    issue["state"] = issueState;
    issue["html_url"] = issueUrl;
    Json pr = Json::object();
    pr["number"] = prNumber;
    pr["title"] = prTitle;
    pr["state"] = prState;
    pr["html_url"] = prUrl;
    Json row = Json::object();
    row["issue"] = std::move(issue);
    row["pr"] = std::move(pr);
    return row;
  }
};

}  // namespace

namespace {

struct RelationsOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string state;
  int limit = 100;
  int mode = 1;
  cmdutil::JsonOutput json;
};

Status relationsRun(RelationsOptions& o) {
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // The field starts out empty, which this test rejects; the "all" that normally passes comes from
  // the flag's default.
  if (o.state != "open" && o.state != "closed" && o.state != "all")
    return Error::cli(ExitCode::Usage, "invalid state: must be open, closed, or all");
  if (o.limit < 1) return Error::cli(ExitCode::Usage, "limit must be greater than 0");
  if (o.mode != 0 && o.mode != 1) return Error::cli(ExitCode::Usage, "mode must be 0 or 1");

  api::ListIssuesOptions q;
  q.state = o.state;
  q.perPage = o.limit;
  auto issues = api::listRepoIssues(*t->client, t->repo, q);
  if (!issues) return Error::wrap("failed to list issues", issues.error());

  std::vector<RelationRow> rows;
  std::set<std::string> seen;
  // Makes one lookup call per issue, so the run time grows with --limit.
  for (const auto& is : *issues) {
    auto n = issueNumberToInt(is.number);
    // An issue whose number is not a positive integer cannot be looked up and is left out without
    // a message.
    if (!n) continue;
    auto prs = api::getIssuePullRequests(*t->client, t->repo, *n, o.mode);
    // One failed lookup ends the run, so a partial table is never printed as if it were complete.
    if (!prs) return Error::wrap(fmt::format("failed to get pull requests for issue #{}", is.number), prs.error());
    for (const auto& pr : *prs) {
      // The key joins both numbers, e.g. "12:7" for pull request 12 and issue 7. The colon keeps
      // pairs such as 1 with 23 and 12 with 3 apart. A pull request linked to two issues has two
      // keys and keeps both rows.
      if (!seen.insert(fmt::format("{}:{}", pr.number, is.number)).second) continue;
      rows.push_back({is.number, is.title, is.state, is.htmlUrl, pr.number, pr.title, pr.state, pr.htmlUrl});
    }
  }
  // Brings the rows of one pull request next to each other; the heading test below compares only
  // neighbours.
  std::sort(rows.begin(), rows.end(), [](const RelationRow& a, const RelationRow& b) {
    if (a.prNumber != b.prNumber) return a.prNumber < b.prNumber;
    return a.issueNumber < b.issueNumber;
  });

  if (o.json) {
    Json a = Json::array();
    for (const auto& r : rows) a.push_back(r.toJson());
    return cmdutil::printJSON(*o.io, o.json, a);
  }
  if (rows.empty()) {
    o.io->out().write("No issue and pull request relations found\n");
    return {};
  }
  std::string s;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // For rows of pull requests 5, 5 and 8, headings appear at index 0 and 2, with a blank line
    // before the second only. Testing `i == 0` first keeps `rows[i - 1]` from reading before the
    // start.
    if (i == 0 || r.prNumber != rows[i - 1].prNumber) {
      if (i > 0) s += "\n";
      s += fmt::format("PR #{} [{}] {}\n  {}\n", r.prNumber, r.prState, r.prTitle, r.prUrl);
    }
    s += fmt::format("  Issue #{} [{}] {}\n    {}\n", r.issueNumber, r.issueState, r.issueTitle, r.issueUrl);
  }
  o.io->out().write(s);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdRelations(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "relations", "List issue and pull request relations in a repository", relationsRun);
  cmd->longText =
      "List the issue and pull request relation table for a repository.\n\n"
      "The command walks the repository's issues, fetches the pull requests linked to each issue,\n"
      "and outputs relation rows that include both the pull request and the issue state.";
  cmd->example =
      "  # List all relations\n"
      "  $ qv issue relations -R owner/repo\n\n"
      "  # Output as JSON\n"
      "  $ qv issue relations -R owner/repo --json\n\n"
      "  # Inspect at most 50 open issues\n"
      "  $ qv issue relations -R owner/repo --state open --limit 50";
  cmd->args = cli::arbitraryArgs();
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addString(&opts->state, "state", 's', "all", "Filter source issues by state (open/closed/all)");
  cmd->setFlagEnum("state", {"open", "closed", "all"});
  fl.addInt(&opts->limit, "limit", 'L', 100, "Maximum number of issues to inspect");
  // Only the lookup call uses the mode; the rows have the same fields in both. The default is 1
  // here but 0 in the prs command.
  fl.addInt(&opts->mode, "mode", 0, 1, "Issue PR lookup mode: 0 (default), 1 (enhanced with mergeable status)");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
