/*
 * Shows one milestone and, unless told otherwise, its issues, as text, as JSON or in the browser.
 * newCmdView binds the flags to a ViewOptions; viewRun fetches the milestone, builds its web
 * address, and then either opens that or goes on to the issues. The closed count is worked out
 * once there and used by both the JSON and the text output.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "api/milestones.h"
#include "cmd/milestone/milestone.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/errors.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "config/hosts.h"
#include "core/strings.h"
#include "term/browser.h"
#include "term/color.h"

namespace qv::cmd::milestone {
namespace {

// Due date, description and issues are left out when empty, while the three counts are always
// present. The caller supplies the closed count, which must have been taken from this same list.
Json milestoneWithIssues(const qv::api::Milestone& m, const std::string& url, const qv::api::List<qv::api::Issue>& issues,
                         int64_t closed) {
  Json j = Json::object();
  j["number"] = m.number;
  j["title"] = m.title;
  j["state"] = m.state;
  if (!m.dueOn.empty()) j["due_on"] = m.dueOn;
  if (!m.description.empty()) j["description"] = m.description;
  j["url"] = url;
  // With --issues=false the list was never fetched: this key is missing and all counts are 0, just
  // as for a milestone without issues.
  if (!issues.empty()) j["issues"] = qv::api::encode(issues);
  const auto total = static_cast<int64_t>(issues.size());
  j["total_issues"] = total;
  j["closed_issues"] = closed;
  j["open_issues"] = total - closed;
  return j;
}

}  // namespace

namespace {

struct ViewOptions : cmdutil::CommandOptions {
  // Starts the browser; the constructor fills in the desktop launcher.
  std::string repository;
  int64_t number = 0;
  bool web = false;
  bool issues = true;
  cmdutil::JsonOutput json;
};

Status viewRun(ViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  if (o.json && o.web) return Error::cli(ExitCode::Usage, "cannot use --json with --web");
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  auto m = qv::api::getMilestone(*t->client, t->repo, o.number);
  if (!m)
    return cmdutil::wrapNotFound(m.error(),
                                 fmt::format("milestone #{} not found in {}/{}", o.number, t->repo.owner, t->repo.name));
  // Assembled from the default web host and the repository, for example a path ending in
  // /milestones/3, and used for all three outputs.
  std::string url =
      fmt::format("https://{}/{}/{}/milestones/{}", config::kDefaultWebHost, t->repo.owner, t->repo.name, m->number);
  // Returns before the issues are requested, since the browser page does not need them.
  if (o.web) {
    o.io->out().write(fmt::format("Opening {} in your browser.\n", url));
    return o.factory->browser(url);
  }

  qv::api::List<qv::api::Issue> issues;
  if (o.issues) {
    qv::api::ListIssuesOptions q;
    // Asks for every state, because the closed count and the closed section need closed issues
    // too.
    q.state = "all";
    q.milestone = std::to_string(o.number);
    auto all = qv::api::listRepoIssuesAll(*t->client, t->repo, q);
    if (!all) return Error::wrap("failed to list issues", all.error());
    issues = std::move(*all);
  }
  int64_t closed = 0;
  // Letter case is ignored, so "Closed" counts as well. The open count is the remainder: 5 issues
  // with 2 closed give 3 open.
  for (const auto& i : issues)
    if (strings::equalsIgnoringCase(i.state, "closed")) ++closed;
  const auto total = static_cast<int64_t>(issues.size());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, milestoneWithIssues(*m, url, issues, closed));

  std::string text = "\n";
  text += fmt::format("{} #{}\n", cs.bold(m->title), m->number);
  text += fmt::format("  State: {}\n", m->state);
  if (!m->dueOn.empty()) text += fmt::format("  Due: {}\n", m->dueOn);
  text += "\n";
  if (!m->description.empty()) text += m->description + "\n\n";
  if (o.issues && total > 0) {
    text += fmt::format("Issues ({} total, {} closed, {} open)\n\n", total, closed, total - closed);
    // Goes over the list already fetched once per state, keeping its order. A section whose flag
    // is false is left out together with its heading.
    auto section = [&](const char* heading, const char* state, bool any) {
      if (!any) return;
      text += heading;
      for (const auto& i : issues)
        if (strings::equalsIgnoringCase(i.state, state)) text += fmt::format("  #{} {}\n", i.number, i.title);
      text += "\n";
    };
    section("Closed:\n", "closed", closed > 0);
    section("Open:\n", "open", total - closed > 0);
  } else if (o.issues) {
    // Printed only when issues were asked for and none came back; with --issues=false the text
    // does not mention issues at all.
    text += "Issues: None\n\n";
  }
  text += fmt::format("  {}\n\n", url);
  // The text is written in one piece after all requests are done, so a failed issue listing leaves
  // no half-printed milestone.
  o.io->out().write(text);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdView(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "view <number>", "View a milestone", viewRun);
  cmd->longText = "View a milestone in a Quarvel repository.";
  cmd->example =
      "  # View a milestone with its issues\n"
      "  $ qv milestone view 1 -R owner/repo\n\n"
      "  # Output as JSON\n"
      "  $ qv milestone view 1 -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addBool(&opts->web, "web", 'w', false, "Open in browser");
  cmd->flags().addBool(&opts->issues, "issues", 0, true, "Show associated issues");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid milestone number");
  return std::move(cmd);
}

}  // namespace qv::cmd::milestone
