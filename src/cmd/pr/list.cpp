/*
 * Builds the `pr list` command and runs it: one request or a walk over the pages, then an optional
 * filter on commit messages, then output in the chosen format. newCmdList ties the flags to fields
 * of one ListOptions record, and listRun reads that record once the flags are parsed. listRun
 * settles the output format, the client and the paging values before it calls fetch, so a bad flag
 * costs no listing request. The commit filter works on what fetch returned, after the limit was
 * applied, so it can leave fewer pull requests than --limit asks for.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "core/strings.h"
#include "output/pr_list_printer.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string state;
  int limit = 30;
  std::string head;
  std::string base;
  std::string sort;
  std::string direction;
  int page = 0;
  bool paginate = false;
  int perPage = 0;
  cmdutil::ListOutputFlags output;
  std::string milestone;
  std::string commitMessage;
};

// Must pass before fetch runs, because fetch casts limit to size_t and a negative value would
// become a huge cap. Page 0 stands for "no page chosen", which is why --paginate together with
// --page 0 is accepted.
Status checkPaging(const ListOptions& o) {
  if (o.limit < 1) return Error::cli(ExitCode::Usage, "--limit must be greater than 0");
  if (o.page < 0) return Error::cli(ExitCode::Usage, "--page must be greater than or equal to 0");
  if (o.perPage < 0) return Error::cli(ExitCode::Usage, "--per-page must be greater than or equal to 0");
  if (o.paginate && o.page > 0) return Error::cli(ExitCode::Usage, "--paginate cannot be combined with --page");
  return {};
}

Result<api::List<api::PullRequest>> fetch(const ListOptions& o, api::Client& client, const Repo& repo) {
  // A typed --limit 30 and the default 30 look the same in the field, so the flag itself is asked.
  // The names here must match those registered in newCmdList.
  bool limitSet = o.flagChanged("limit");
  bool perPageSet = o.flagChanged("per-page");
  api::ListPullRequestsOptions q;
  q.state = o.state;
  q.head = o.head;
  q.base = o.base;
  q.sort = o.sort;
  q.direction = o.direction;
  q.milestone = o.milestone;
  // An explicit --per-page of at least 1 wins, then 100 with --paginate, then the limit. So
  // --limit 50 alone asks for one page of 50, and --per-page 0 counts as not given.
  q.perPage = perPageSet && o.perPage >= 1 ? o.perPage : o.paginate ? 100 : o.limit;
  if (!o.paginate) {
    q.page = o.page;
    auto prs = api::listPullRequests(client, repo, q);
    // The cut matters only when both flags were typed: --per-page 20 --limit 5 asks for 20 and
    // keeps the first 5. With --per-page 50 alone the default limit of 30 does not shorten the
    // page.
    if (prs && limitSet && perPageSet && prs->size() > static_cast<size_t>(o.limit)) prs->resize(o.limit);
    return prs;
  }
  // The default of 30 must not cap a full walk, so 0 is passed when --limit was not typed.
  // checkPaging refuses a limit below 1, so 0 cannot be a user's value.
  return api::listPullRequestsAll(client, repo, q, limitSet ? static_cast<size_t>(o.limit) : 0);
}

// Keeps the pull requests with a commit whose message holds `needle`, ignoring case.
Result<api::List<api::PullRequest>> filterByCommitMessage(api::Client& client, const Repo& repo,
                                                          api::List<api::PullRequest> prs, std::string_view text) {
  // listRun skips this filter for blank text, since an empty needle would be found in every
  // message.
  std::string needle = strings::toLower(strings::trimSpace(text));
  api::List<api::PullRequest> kept;
  for (auto& pr : prs) {
    auto commits = api::listPrCommits(client, repo, pr.number);
    // This is one commit request for each pull request, and a single failure drops the whole
    // result instead of returning a partial list.
    if (!commits) return Error::wrap(fmt::format("failed to list commits for PR #{}", pr.number), commits.error());
    for (const auto& c : *commits) {
      if (strings::toLower(c.messageText()).find(needle) != std::string::npos) {
        kept.push_back(std::move(pr));
        // The pull request has been moved from, so the loop over its commits has to stop at the
        // first match. That also keeps it from being listed twice.
        break;
      }
    }
  }
  return kept;
}

Status listRun(ListOptions& o) {
  auto out = cmdutil::resolveListOutput(o.output);
  if (!out) return out.error();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  if (Status st = checkPaging(o); !st) return st;

  auto prs = fetch(o, *t->client, t->repo);
  if (!prs) return Error::wrap("failed to list PRs", prs.error());
  if (!strings::isBlank(o.commitMessage)) {
    prs = filterByCommitMessage(*t->client, t->repo, std::move(*prs), o.commitMessage);
    if (!prs) return prs.error();
  }

  ColorScheme cs = o.io->colorScheme();
  return cmdutil::printList(
      *o.io, *out, prs->empty(), "No pull requests found\n", cmdutil::jsonDocument(*prs),
      [&](OutStream& w) { return output::PRListPrinter(out->format, &cs).print(w, *prs); });
}

}  // namespace

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "list", "List pull requests", listRun);
  cmd->longText = "List pull requests in a Quarvel repository.";
  cmd->example =
      "  # List open pull requests\n"
      "  $ qv pr list\n\n"
      "  # List closed pull requests\n"
      "  $ qv pr list --state closed\n\n"
      "  # Filter by head and base branch\n"
      "  $ qv pr list --head feature/login --base main\n\n"
      "  # Most recently updated first\n"
      "  $ qv pr list --sort updated --direction desc\n\n"
      "  # Fetch every page\n"
      "  $ qv pr list --paginate --per-page 100\n\n"
      "  # Pull requests with a commit message that mentions a text\n"
      "  $ qv pr list --commit-message \"fix login\"\n\n"
      "  # Show a table\n"
      "  $ qv pr list --format table\n\n"
      "  # Output as JSON\n"
      "  $ qv pr list --json";
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->state, "state", 's', "open", "Filter by state (open/closed/merged/all)");
  cmdutil::setFlagEnum(*cmd, "state", {"open", "closed", "merged", "all"});
  fl.addInt(&o->limit, "limit", 'L', 30, "Maximum number of PRs to list");
  fl.addString(&o->head, "head", 'H', "", "Filter by head branch");
  fl.addString(&o->base, "base", 'B', "", "Filter by base branch");
  fl.addString(&o->milestone, "milestone", 'm', "", "Filter by milestone title");
  fl.addString(&o->sort, "sort", 0, "", "Sort by created/updated/popularity/long-running");
  cmdutil::setFlagEnum(*cmd, "sort", {"created", "updated", "popularity", "long-running"});
  fl.addString(&o->direction, "direction", 0, "", "Sort direction (asc/desc)");
  cmdutil::setFlagEnum(*cmd, "direction", {"asc", "desc"});
  fl.addInt(&o->page, "page", 0, 0, "Page number to fetch");
  fl.addBool(&o->paginate, "paginate", 0, false, "Fetch all pages");
  fl.addInt(&o->perPage, "per-page", 0, 0, "API page size (default: --limit, or 100 with --paginate)");
  fl.addString(&o->commitMessage, "commit-message", 0, "", "Filter PRs whose commit messages contain text");
  cmdutil::addListOutputFlags(*cmd, &o->output, cmdutil::kListJson | cmdutil::kListFormat);
  // `cmd` is a structured binding, which a plain return would try to copy; a unique_ptr can only
  // be moved.
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
