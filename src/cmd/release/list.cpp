#include <fmt/format.h>

#include "api/client.h"
#include "api/releases.h"
#include "cmd/release/release.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "core/utf8.h"
#include "term/color.h"

namespace qv::cmd::release {
namespace {

struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  int limit = 30;
  bool json = false;
};

struct ViewOptions : cmdutil::CommandOptions {
  std::string tagName;
  std::string repository;
  bool web = false;
  bool json = false;
};

// The first line of the notes, cut to 57 bytes and "..." past 60.
std::string notesLine(const std::string& body) {
  std::string_view first = std::string_view(body).substr(0, body.find('\n'));
  if (first.size() > 60) return std::string(utf8::cutBytes(first, 57)) + "...";
  return std::string(first);
}

std::string renderList(const api::List<api::Release>& releases, const ColorScheme& cs) {
  std::string s = "\n";
  bool latestTaken = false;
  for (const auto& r : releases) {
    std::string status;
    if (r.draft) {
      status = cs.gray("(draft)");
    } else if (r.prerelease) {
      status = cs.yellow("(pre-release)");
    } else {
      status = cs.green(latestTaken ? "(published)" : "(latest)");
      latestTaken = true;
    }
    s += fmt::format("{} {}\n", cs.bold(releaseTitle(r)), status);
    if (std::string line = notesLine(r.body); !line.empty()) s += fmt::format("  {}\n", line);
    s += fmt::format("  {}\n\n", r.htmlUrl);
  }
  return s;
}

std::string viewTime(const api::FlexibleTime& t) { return t.format("2006-01-02 15:04:05"); }

std::string renderRelease(const api::Release& r, const ColorScheme& cs) {
  std::string s = fmt::format("\n{}\n  Tag: {}\n", cs.bold(releaseTitle(r)), r.tagName);
  std::string status = r.draft ? cs.gray("draft") : r.prerelease ? cs.yellow("pre-release") : cs.green("published");
  s += fmt::format("  Status: {}\n", status);
  if (r.publishedAt) s += fmt::format("  Published: {}\n", viewTime(*r.publishedAt));
  if (!r.createdAt.isZero()) s += fmt::format("  Created: {}\n", viewTime(r.createdAt));
  s += fmt::format("  URL: {}\n", r.htmlUrl);
  if (!r.body.empty()) s += "\n" + r.body + "\n";
  if (!r.assets.empty()) {
    s += "\n" + cs.bold("Assets:") + "\n";
    for (const auto& a : r.assets) {
      std::string size = a.size > 0 ? fmt::format("{} bytes", a.size) : "unknown size";
      s += fmt::format("  {} ({}, {} downloads)\n", a.name, size, a.downloads);
    }
  }
  return s + "\n";
}

Status listRun(ListOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  if (o.limit < 1) return Error::cli(ExitCode::Usage, "--limit must be greater than 0");
  api::ReleasePage page{o.limit, 0};
  auto releases = api::listReleases(*t->client, t->repo, &page);
  if (!releases) return Error::wrap("failed to list releases", releases.error());
  if (o.json) return cmdutil::writeJSON(o.io->out(), releases->empty() ? Json::array() : api::encode(*releases));
  if (releases->empty()) {
    o.io->out().write(fmt::format("No releases found in {}/{}\n", t->repo.owner, t->repo.name));
    return {};
  }
  o.io->out().write(renderList(*releases, cs));
  return {};
}

Status viewRun(ViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto r = api::getRelease(*t->client, t->repo, o.tagName);
  if (!r) return releaseNotFound(r.error(), o.tagName, t->repo);
  // --web wins over --json.
  if (o.web) {
    o.io->out().write(fmt::format("Opening {} in your browser.\n", r->htmlUrl));
    return o.factory->browser(r->htmlUrl);
  }
  if (o.json) return cmdutil::writeJSON(o.io->out(), *r);
  o.io->out().write(renderRelease(*r, cs));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdList(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "list", "List releases", listRun);
  cmd->longText = "List releases in a Quarvel repository.";
  cmd->example =
      "  # List releases\n"
      "  $ qv release list\n\n"
      "  # List at most 10 releases\n"
      "  $ qv release list --limit 10\n\n"
      "  # Output as JSON\n"
      "  $ qv release list --json";
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addInt(&o->limit, "limit", 'L', 30, "Maximum number of releases to list");
  cmdutil::addJSONFlag(*cmd, &o->json);
  return std::move(cmd);
}

std::unique_ptr<cli::Command> newCmdView(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "view <tag>", "View release details", viewRun);
  cmd->longText = "View details of a release.";
  cmd->example =
      "  # View a release\n"
      "  $ qv release view v1.0.0\n\n"
      "  # Open it in the browser\n"
      "  $ qv release view v1.0.0 --web\n\n"
      "  # Output as JSON\n"
      "  $ qv release view v1.0.0 --json";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->tagName);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addBool(&o->web, "web", 'w', false, "Open in browser");
  cmdutil::addJSONFlag(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::release
