/*
 * Lists a repository's releases as text or in the chosen output form. listRun settles the output
 * form, resolves the repository, checks the limit and fetches one page, then hands printList both
 * a JSON document and a callback that renders text through renderList.
 */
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
  // The flag in newCmdList repeats this default; keep the two equal.
  int limit = 30;
  cmdutil::ListOutputFlags output;
};

// The first line of the notes, cut to 57 bytes and "..." past 60.
std::string notesLine(const std::string& body) {
  // Without a newline, find gives npos and substr takes the whole body.
  std::string_view first = std::string_view(body).substr(0, body.find('\n'));
  // A line of 60 bytes is kept whole; one of 61 is cut to 57 plus three dots, so the result stays
  // within 60.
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
      // The first release that is neither draft nor prerelease is called latest, so this relies on
      // the order the service returns. For draft, A, prerelease, B the marks are (draft),
      // (latest), (pre-release), (published).
      status = cs.green(latestTaken ? "(published)" : "(latest)");
      latestTaken = true;
    }
    s += fmt::format("{} {}\n", cs.bold(releaseTitle(r)), status);
    if (std::string line = notesLine(r.body); !line.empty()) s += fmt::format("  {}\n", line);
    s += fmt::format("  {}\n\n", r.htmlUrl);
  }
  return s;
}

Status listRun(ListOptions& o) {
  auto out = cmdutil::resolveListOutput(o.output);
  if (!out) return out.error();
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // Checked before the request, so 0 or a negative limit is never sent.
  if (o.limit < 1) return Error::cli(ExitCode::Usage, "--limit must be greater than 0");
  api::ReleasePage page{o.limit, 0};
  auto releases = api::listReleases(*t->client, t->repo, &page);
  if (!releases) return Error::wrap("failed to list releases", releases.error());
  releases->markPresent();  // none at all is an empty list, not null
  return cmdutil::printList(
      *o.io, *out, releases->empty(), fmt::format("No releases found in {}/{}\n", t->repo.owner, t->repo.name),
      cmdutil::jsonDocument(*releases),
      [&](OutStream& w) {
        w.write(renderList(*releases, cs));
        return Status{};
      });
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
  cmdutil::addListOutputFlags(*cmd, &o->output, cmdutil::kListJson);
  return std::move(cmd);
}

}  // namespace qv::cmd::release
