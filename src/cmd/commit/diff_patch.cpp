#include <fmt/format.h>

#include "api/client.h"
#include "api/commits.h"
#include "cmd/commit/commit.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"

namespace qv::cmd::commit {
namespace {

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

std::unique_ptr<cli::Command> newCmdDiff(Factory& f) { return newTextCmd(f, "diff", diffRun); }
std::unique_ptr<cli::Command> newCmdPatch(Factory& f) { return newTextCmd(f, "patch", patchRun); }

}  // namespace qv::cmd::commit
