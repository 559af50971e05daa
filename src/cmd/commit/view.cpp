#include <fmt/format.h>

#include "api/client.h"
#include "api/commits.h"
#include "cmd/commit/commit.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/errors.h"
#include "cmdutil/output_flags.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::commit {
namespace {

struct ViewOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string sha;
  bool showDiff = false;
  bool web = false;
  bool json = false;
};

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
  if (c.commit && c.commit->author) {
    const api::CommitAuthor& a = *c.commit->author;
    s += fmt::format("{} {} <{}>\n", cs.bold("Author:"), a.name, a.email);
    s += fmt::format("{} {}\n", cs.bold("Date:"), a.date.string());
  }
  if (c.commit) s += "\n" + indentMessage(c.commit->message) + "\n";
  s += fmt::format("\n  {}\n\n", c.htmlUrl);
  if (c.stats)
    s += fmt::format("  {} files changed, {} insertions(+), {} deletions(-)\n\n", c.files.size(), c.stats->additions,
                     c.stats->deletions);
  if (showDiff && !c.files.empty()) {
    s += "--- Files ---\n\n";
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
  if (o.json) return cmdutil::writeJSON(o.io->out(), *c);
  o.io->out().write(renderCommit(*c, cs, o.showDiff));
  return {};
}

// diff and patch: the text exactly as the service sends it.
struct TextOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string sha;
};

using TextGetter = Result<std::string> (*)(api::Client&, const Repo&, std::string_view);

Status printText(TextOptions& o, TextGetter get, std::string_view failure) {
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto text = get(*t->client, t->repo, o.sha);
  if (!text) return Error::wrap(std::string(failure), text.error());
  // Into a pipe or a file it is data for another program (git am wants its
  // CRLF lines whole); only a terminal gets it filtered, as all other text.
  if (!o.io->isStdoutTTY()) {
    o.io->out().writeRaw(*text);
    return {};
  }
  o.io->out().write(*text + "\n");
  return {};
}

Status diffRun(TextOptions& o) { return printText(o, api::getCommitDiff, "failed to get commit diff"); }
Status patchRun(TextOptions& o) { return printText(o, api::getCommitPatch, "failed to get commit patch"); }

std::unique_ptr<cli::Command> newTextCmd(Factory& f, const char* kind, Status (*run)(TextOptions&)) {
  auto [cmd, o] = cmdutil::newCommand(f, fmt::format("{} <sha>", kind), fmt::format("Get commit {}", kind), run);
  cmd->longText = fmt::format("Get the {} of a commit in a Quarvel repository.", kind);
  cmd->example = fmt::format("  $ qv commit {} abc123 -R owner/repo", kind);
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->sha);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  return std::move(cmd);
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
  cmdutil::addJSONFlag(*cmd, &o->json);
  return std::move(cmd);
}

std::unique_ptr<cli::Command> newCmdDiff(Factory& f) { return newTextCmd(f, "diff", diffRun); }
std::unique_ptr<cli::Command> newCmdPatch(Factory& f) { return newTextCmd(f, "patch", patchRun); }

}  // namespace qv::cmd::commit
