#include <fmt/format.h>

#include "api/client.h"
#include "api/commits.h"
#include "cmd/commit/commit.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/errors.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::commit {
namespace {

struct ViewOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string sha;
  bool showDiff = false;
  bool web = false;
  cmdutil::JsonOutput json;
};

// Indents every line by four spaces, adding the indent at the start and after each newline: "a\nb"
// becomes "    a\n    b". A message ending in a newline therefore ends in a line of four spaces.
std::string indentMessage(const std::string& message) {
  std::string out = "    ";
  for (char c : message) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

std::string renderCommit(const api::RepositoryCommit& c, const ColorScheme& cs, bool showDiff) {
  std::string s = "\n";
  s += fmt::format("{} {}\n", cs.bold("Commit:"), c.sha);
  // The commit details and the author inside them can each be absent, so the outer one is tested
  // first. The message below needs only the outer one and is printed even without an author.
  if (c.commit && c.commit->author) {
    const api::CommitAuthor& a = *c.commit->author;
    s += fmt::format("{} {} <{}>\n", cs.bold("Author:"), a.name, a.email);
    s += fmt::format("{} {}\n", cs.bold("Date:"), a.date.string());
  }
  if (c.commit) s += "\n" + indentMessage(c.commit->message) + "\n";
  s += fmt::format("\n  {}\n\n", c.htmlUrl);
  // The file count is the length of the file list in the reply, while the insertions and deletions
  // come from the stats, so the line depends on both.
  if (c.stats)
    s += fmt::format("  {} files changed, {} insertions(+), {} deletions(-)\n\n", c.files.size(), c.stats->additions,
                     c.stats->deletions);
  // Despite the flag's name, this prints a status and a path for each file, not the changed lines.
  if (showDiff && !c.files.empty()) {
    s += "--- Files ---\n\n";
    // A file without a status is shown as "modified".
    for (const auto& f : c.files) s += fmt::format("{}\t{}\n", f.status.empty() ? "modified" : f.status, f.filename);
    s += "\n";
  }
  return s;
}

Status viewRun(ViewOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto c = api::getCommit(*t->client, t->repo, o.sha, o.showDiff);
  if (!c)
    return cmdutil::wrapNotFound(c.error(),
                                 fmt::format("commit {} not found in {}/{}", o.sha, t->repo.owner, t->repo.name));
  // --web wins over --json.
  if (o.web) {
    o.io->out().write(fmt::format("Opening {} in your browser.\n", c->htmlUrl));
    return o.factory->browser(c->htmlUrl);
  }
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *c);
  o.io->out().write(renderCommit(*c, cs, o.showDiff));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdView(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "view <sha>", "View a commit", viewRun);
  cmd->longText = "View a commit in a Quarvel repository.";
  cmd->example =
      "  # View a commit\n"
      "  $ qv commit view abc123\n\n"
      "  # Show the changed files\n"
      "  $ qv commit view abc123 --show-diff\n\n"
      "  # Open it in the browser\n"
      "  $ qv commit view abc123 --web\n\n"
      "  # Output as JSON\n"
      "  $ qv commit view abc123 --json";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->sha);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addBool(&o->showDiff, "show-diff", 0, false, "Show diff files");
  fl.addBool(&o->web, "web", 'w', false, "Open in browser");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::commit
