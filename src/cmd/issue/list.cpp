/*
 * Lists the issues of a repository, filtered and sorted by the query the flags describe.
 * newCmdList binds the flags to a ListOptions; listRun settles the output form, rewrites the date
 * filters in place, checks the numbers and builds the printer, all before it sends a request. From
 * there the run splits: the JSON layout prints straight from the service's answer, while the other
 * layouts load issue records and go through the shared list output. normalizeIssueListTime sits
 * outside the unnamed namespace because shared.h declares it for other commands too.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "core/time_layout.h"
#include "output/issue_list_printer.h"
#include "term/color.h"

namespace qv::cmd::issue {
// Tries the layouts with a time of day first and the bare date last; the first that parses wins,
// and the result is rewritten as RFC 3339. `endBound` matters only for a bare date, as a value
// with a time already names its exact moment.
Result<std::string> normalizeIssueListTime(std::string_view value, bool endBound) {
  // An empty value means the filter is not set, and it stays empty instead of failing to parse.
  if (value.empty()) return std::string();
  // The dates in these strings are patterns that show the position of each part, not limits on the
  // value.
  for (std::string_view layout : {kLayoutRfc3339, std::string_view("2006-01-02T15:04:05"),
                                  std::string_view("2006-01-02 15:04:05")}) {
    if (auto t = parseTime(layout, value)) return formatTime(*t, kLayoutRfc3339);
  }
  if (auto t = parseTime("2006-01-02", value)) {
    Timestamp ts = *t;
    // The sum is 82800 + 3540 + 59 = 86399 seconds, one short of a full day. So "2024-01-31" as an
    // end bound becomes 23:59:59 of that day, and issues from the day itself stay within the
    // range.
    if (endBound) ts = Timestamp::fromUnix(ts.unixSeconds + 23 * 3600 + 59 * 60 + 59, 0, 0);
    return formatTime(ts, kLayoutRfc3339);
  }
  return Error::make("expected YYYY-MM-DD or ISO 8601 datetime");
}

namespace {

// The string filters travel to the query as text, and `labels` is one comma-separated string here,
// not a vector as in the edit command. Defaults such as the limit of 30 are also given where the
// flags are registered, so a change has to be made in both places.
struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string state;
  int limit = 30;
  std::string labels;
  std::string assignee;
  std::string milestone;
  std::string creator;
  std::string sort;
  std::string direction;
  std::string since;
  std::string createdAfter;
  std::string createdBefore;
  std::string updatedAfter;
  std::string updatedBefore;
  std::string search;
  int page = 0;
  cmdutil::ListOutputFlags output;
};

// Rewrites the five date options through pointers into `o`, so listRun must call it before copying
// them into the query. It stops at the first bad value and names its flag, as in "invalid --since:
// expected YYYY-MM-DD or ISO 8601 datetime".
Status normalizeDateFilters(ListOptions& o) {
  struct Filter {
    const char* flag;
    std::string* value;
    bool endBound;
  };
  // Only the two "before" filters are end bounds. With the same bare date in --created-after and
  // --created-before, the range covers that whole day.
  const Filter filters[] = {
      {"--since", &o.since, false},
      {"--created-after", &o.createdAfter, false},
      {"--created-before", &o.createdBefore, true},
      {"--updated-after", &o.updatedAfter, false},
      {"--updated-before", &o.updatedBefore, true},
  };
  for (const auto& f : filters) {
    auto v = normalizeIssueListTime(*f.value, f.endBound);
    if (!v) return Error::cli(ExitCode::Usage, fmt::format("invalid {}: {}", f.flag, v.error().message()));
    *f.value = *v;
  }
  return {};
}

Status listRun(ListOptions& o) {
  // Output flags and dates need no client, so mistakes in them are reported ahead of a sign-in
  // problem.
  auto out = cmdutil::resolveListOutput(o.output);
  if (!out) return out.error();
  if (Status st = normalizeDateFilters(o); !st) return st;
  // A missing sign-in is reported before bad numbers; both before any request.
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  if (o.limit < 1) return Error::cli(ExitCode::Usage, "--limit must be greater than 0");
  if (o.page < 0) return Error::cli(ExitCode::Usage, "--page must be greater than or equal to 0");
  ColorScheme cs = o.io->colorScheme();
  // A template runs in the shared output step, over the same records.
  auto printer = output::newIssueListPrinter(out->format, out->timeFormat, "", &cs);
  if (!printer) return printer.error();

  api::ListIssuesOptions q;
  q.state = o.state;
  q.labels = o.labels;
  q.sort = o.sort;
  q.direction = o.direction;
  q.since = o.since;
  // --limit is sent as the page size, so --page counts in steps of that size: with `--limit 10
  // --page 3`, the request asks for page 3 of ten issues each.
  q.perPage = o.limit;
  q.page = o.page;
  q.milestone = o.milestone;
  q.assignee = o.assignee;
  q.creator = o.creator;
  q.createdAfter = o.createdAfter;
  q.createdBefore = o.createdBefore;
  q.updatedAfter = o.updatedAfter;
  q.updatedBefore = o.updatedBefore;
  q.search = o.search;
  if (out->layout == cmdutil::ListLayout::Json) {
    // Written record by record from the checked answer: a long listing
    // holds its text, not its records.
    auto answer = api::listRepoIssuesAnswer(*t->client, t->repo, q);
    if (!answer) return Error::wrap("failed to list issues", answer.error());
    return cmdutil::printJSON(*o.io, *out->data, *answer);  // the JSON layout prints data only, never rows
  }
  auto issues = api::listRepoIssues(*t->client, t->repo, q);
  if (!issues) return Error::wrap("failed to list issues", issues.error());

  // The lambda borrows `printer` and `issues` by reference, which holds because printList is
  // called while both are alive. The emptiness test is passed separately, next to the sentence to
  // show for an empty list.
  return cmdutil::printList(
      *o.io, *out, issues->empty(), "No issues found\n", cmdutil::jsonDocument(*issues),
      [&](OutStream& w) { return printer->print(w, *issues); });
}

}  // namespace

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "list", "List issues in a repository", listRun);
  cmd->longText = "List issues in a Quarvel repository.";
  cmd->example =
      "  # List open issues\n"
      "  $ qv issue list\n\n"
      "  # List closed issues\n"
      "  $ qv issue list --state closed\n\n"
      "  # Filter by labels\n"
      "  $ qv issue list --label bug,enhancement\n\n"
      "  # List issues of another repository\n"
      "  $ qv issue list -R owner/repo\n\n"
      "  # Filter by milestone\n"
      "  $ qv issue list --milestone \"v1.0\"\n\n"
      "  # Filter by assignee\n"
      "  $ qv issue list --assignee username\n\n"
      "  # Filter by creator\n"
      "  $ qv issue list --creator username\n\n"
      "  # Least recently updated first\n"
      "  $ qv issue list --sort updated --direction asc\n\n"
      "  # Issues created after a date\n"
      "  $ qv issue list --created-after \"2024-01-01\"\n\n"
      "  # Search titles and bodies\n"
      "  $ qv issue list --search \"bug\"\n\n"
      "  # Combine filters\n"
      "  $ qv issue list --state open --label bug --assignee username --limit 10\n\n"
      "  # Output as JSON\n"
      "  $ qv issue list --json\n"
      "  $ qv issue list --format json\n\n"
      "  # Show relative times\n"
      "  $ qv issue list --time-format relative\n\n"
      "  # Print number and title per line with a template\n"
      "  $ qv issue list --template '{{range .}}{{.Number}} {{.Title}}{{\"\\n\"}}{{end}}'";
  // listRun reads no positional words, so none are required.
  cmd->args = cli::arbitraryArgs();
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addString(&opts->state, "state", 's', "open", "Filter by state (open/closed/all)");
  // listRun hands state, sort and direction on without testing them, so a new value has to be
  // allowed in these lists and be one the service understands.
  cmd->setFlagEnum("state", {"open", "closed", "all"});
  fl.addInt(&opts->limit, "limit", 'L', 30, "Maximum number of issues to list");
  fl.addString(&opts->labels, "label", 'l', "", "Filter by labels (comma separated)");
  fl.addString(&opts->assignee, "assignee", 'a', "", "Filter by assignee username");
  fl.addString(&opts->milestone, "milestone", 'm', "", "Filter by milestone title");
  fl.addString(&opts->creator, "creator", 0, "", "Filter by creator username");
  fl.addString(&opts->sort, "sort", 0, "created", "Sort by (created/updated)");
  cmd->setFlagEnum("sort", {"created", "updated"});
  fl.addString(&opts->direction, "direction", 0, "desc", "Sort direction (asc/desc)");
  cmd->setFlagEnum("direction", {"asc", "desc"});
  fl.addString(&opts->since, "since", 0, "", "Filter by update time (ISO 8601 format)");
  fl.addString(&opts->createdAfter, "created-after", 0, "", "Filter issues created after this time");
  fl.addString(&opts->createdBefore, "created-before", 0, "", "Filter issues created before this time");
  fl.addString(&opts->updatedAfter, "updated-after", 0, "", "Filter issues updated after this time");
  fl.addString(&opts->updatedBefore, "updated-before", 0, "", "Filter issues updated before this time");
  fl.addString(&opts->search, "search", 0, "", "Search by keyword in title or body");
  fl.addInt(&opts->page, "page", 0, 0, "Page number for pagination");
  opts->output.data.templateName = "issues";
  cmdutil::addListOutputFlags(*cmd, &opts->output);
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
