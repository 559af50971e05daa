/*
 * Fetches one repository through the API and shows it as a text summary, as data, or in the
 * browser. newCmdView binds the flags and the optional argument to a ViewOptions, which viewRun
 * reads once parsing is done. The record is fetched before the output is chosen, so a repository
 * that cannot be found is reported with --web too.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/records/api_id.h"
#include "api/repos.h"
#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/errors.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::repo {
namespace {

struct ViewOptions : cmdutil::CommandOptions {
  std::string repository;
  bool web = false;
  cmdutil::JsonOutput json;
};

std::string renderRepo(const api::Repository& r, const ColorScheme& cs) {
  std::string s = fmt::format("\n{}\n", cs.bold(r.fullName));
  if (!r.description.empty()) s += fmt::format("  {}\n", r.description);
  s += "\n";
  s += fmt::format("  ID: {}\n", api::formatApiId(r.id));
  s += fmt::format("  Language: {}\n", r.language);
  s += fmt::format("  Stars: {}  Forks: {}  Issues: {}\n", r.stargazersCount, r.forksCount, r.openIssuesCount);
  s += fmt::format("  Default branch: {}\n", r.defaultBranch);
  s += fmt::format("\n  {}\n\n", r.htmlUrl);
  return s;
}

Status viewRun(ViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // An omitted argument leaves `repository` empty, and the repository then comes from the working
  // copy.
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto r = api::getRepo(*t->client, t->repo);
  // Names the resolved owner and name, not the argument, so the message is complete even when no
  // argument was given.
  if (!r) return cmdutil::wrapNotFound(r.error(), fmt::format("repository {}/{} not found", t->repo.owner, t->repo.name));
  // Tested before the data flags: with --web and --json together the browser opens and no JSON is
  // printed.
  if (o.web) {
    o.io->out().write(fmt::format("Opening {} in your browser.\n", r->htmlUrl));
    return o.factory->browser(r->htmlUrl);
  }
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *r);
  o.io->out().write(renderRepo(*r, cs));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdView(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "view [<repository>]", "View a repository", viewRun);
  cmd->longText = "View information about a Quarvel repository.";
  cmd->example =
      "  # View a repository\n"
      "  $ qv repo view owner/repo\n\n"
      "  # View the current repository\n"
      "  $ qv repo view\n\n"
      "  # Open it in the browser\n"
      "  $ qv repo view owner/repo --web\n\n"
      "  # Output as JSON\n"
      "  $ qv repo view owner/repo --json";
  cmd->flags().addBool(&o->web, "web", 'w', false, "Open in browser");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  cmd->bindArg(&o->repository);
  // `cmd` is a structured binding, which a return statement does not move by itself, and a
  // unique_ptr cannot be copied.
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
