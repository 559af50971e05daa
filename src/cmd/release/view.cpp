/*
 * Looks a release up by its tag and shows it as text, as JSON or in the browser. newCmdView binds
 * the argument and the flags to a ViewOptions record, which viewRun reads when the command runs.
 * The release is fetched before an output is chosen, so a failed lookup is reported the same way
 * in all three modes.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/releases.h"
#include "cmd/release/release.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::release {
namespace {

struct ViewOptions : cmdutil::CommandOptions {
  std::string tagName;
  std::string repository;
  bool web = false;
  cmdutil::JsonOutput json;
};

// The layout is a sample date in the style of Go's reference time: its digits mark the fields, so
// another date there would not mean the same.
std::string viewTime(const api::FlexibleTime& t) { return t.format("2006-01-02 15:04:05"); }

std::string renderRelease(const api::Release& r, const ColorScheme& cs) {
  std::string s = fmt::format("\n{}\n  Tag: {}\n", cs.bold(releaseTitle(r)), r.tagName);
  // Draft is tested first, so a release that is both a draft and a pre-release shows as "draft".
  std::string status = r.draft ? cs.gray("draft") : r.prerelease ? cs.yellow("pre-release") : cs.green("published");
  s += fmt::format("  Status: {}\n", status);
  if (r.publishedAt) s += fmt::format("  Published: {}\n", viewTime(*r.publishedAt));
  if (!r.createdAt.isZero()) s += fmt::format("  Created: {}\n", viewTime(r.createdAt));
  s += fmt::format("  URL: {}\n", r.htmlUrl);
  if (!r.body.empty()) s += "\n" + r.body + "\n";
  if (!r.assets.empty()) {
    s += "\n" + cs.bold("Assets:") + "\n";
    for (const auto& a : r.assets) {
      // A size of 0 reads "unknown size", not "0 bytes".
      std::string size = a.size > 0 ? fmt::format("{} bytes", a.size) : "unknown size";
      s += fmt::format("  {} ({}, {} downloads)\n", a.name, size, a.downloads);
    }
  }
  return s + "\n";
}

Status viewRun(ViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto r = api::getRelease(*t->client, t->repo, o.tagName);
  if (!r) return releaseNotFound(r.error(), o.tagName, t->repo);
  // --web wins over --json.
  if (o.web) {
    // The address comes from the fetched release, which is why even --web needs the lookup above.
    o.io->out().write(fmt::format("Opening {} in your browser.\n", r->htmlUrl));
    return o.factory->browser(r->htmlUrl);
  }
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *r);
  o.io->out().write(renderRelease(*r, cs));
  return {};
}

}  // namespace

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
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  // cmd is a structured binding, which a plain return would try to copy; the move is needed to
  // hand the pointer over.
  return std::move(cmd);
}

}  // namespace qv::cmd::release
