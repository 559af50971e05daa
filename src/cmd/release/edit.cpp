/*
 * Changes the title, notes or prerelease status of an existing release. editRun warns about flags
 * it ignores, validates the rest, reads the current release, lays the given values over it and
 * sends the result back. The read has to come before the update because the request starts from
 * the current name and body. In the options record an empty string means the flag was not given.
 */
#include <fmt/format.h>

#include <optional>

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

struct EditOptions : cmdutil::CommandOptions {
  std::string tagName;
  std::string repository;
  std::string title;
  std::string notes;
  std::string notesFile;
  std::string draft;
  // A string rather than a bool, to keep three cases apart: not given, true and false.
  std::string prerelease;
  std::string target;
  cmdutil::JsonOutput json;
};

Status editRun(EditOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // The warnings come before the check for changes, so --target main on its own prints the warning
  // and then ends with the usage error below.
  for (const auto& [value, flag] : {std::pair{&o.draft, "--draft"}, std::pair{&o.target, "--target"}})
    if (!value->empty())
      o.io->errOut().write(fmt::format("{} warning: {} is not supported by Quarvel release edit API, ignoring\n",
                                       cs.yellow("\xE2\x9A\xA0"), flag));
  if (o.title.empty() && o.notes.empty() && o.notesFile.empty() && o.prerelease.empty())
    return Error::cli(ExitCode::Usage, "no changes specified. Use --title, --notes, --notes-file, or --prerelease to specify what to edit");

  std::string status;
  if (!o.prerelease.empty()) {
    const std::string& p = o.prerelease;
    // The match is exact and case-sensitive: "yes" gives "pre", "0" gives "latest", and "True" is
    // a usage error. Without the flag the status stays empty.
    if (p == "true" || p == "1" || p == "yes") status = "pre";
    else if (p == "false" || p == "0" || p == "no") status = "latest";
    else return Error::cli(ExitCode::Usage, fmt::format("invalid prerelease value: {}", p));
  }
  // The optional tells "no file" from "a file with no text". Empty text read from a file still
  // replaces the body, while an empty --notes leaves it as it was.
  std::optional<std::string> notesFromFile;
  if (!o.notesFile.empty()) {
    auto text = readNotesFile(o.notesFile);
    if (!text) return text.error();
    notesFromFile = std::move(*text);
  }

  // Flags and notes file have been checked by now, so bad input ends the command before this
  // request.
  auto current = api::getRelease(*t->client, t->repo, o.tagName);
  if (!current) return releaseNotFound(current.error(), o.tagName, t->repo);
  // The update replaces name and body, so unchanged values are sent back.
  api::QuarvelUpdateReleaseOptions req;
  req.name = current->name;
  req.body = current->body;
  req.releaseStatus = status;
  if (!o.title.empty()) req.name = o.title;
  if (!o.notes.empty()) req.body = o.notes;
  // Applied last, so the file's text wins when --notes is given as well.
  if (notesFromFile) req.body = std::move(*notesFromFile);
  auto updated = api::updateReleaseByTagDirect(*t->client, t->repo, o.tagName, req);
  if (!updated) return Error::wrap("failed to update release", updated.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *updated);
  std::string s = fmt::format("{} Updated release {}\n", cs.successIcon(), releaseTitle(*updated));
  // The address line is left out when the service returns none, rather than printed blank.
  if (!updated->htmlUrl.empty()) s += fmt::format("  {}\n", updated->htmlUrl);
  o.io->out().write(s);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdEdit(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "edit <tag>", "Edit a release", editRun);
  cmd->longText =
      "Edit a release in a Quarvel repository.\n\n"
      "The title, notes, draft status, prerelease status or target branch can be updated.";
  cmd->example =
      "  # Change the title and notes\n"
      "  $ qv release edit v1.0.0 --title \"Version 1.0.0\" --notes \"Updated notes\"\n\n"
      "  # Mark as prerelease\n"
      "  $ qv release edit v1.0.0 --prerelease true\n\n"
      "  # Notes from a file\n"
      "  $ qv release edit v1.0.0 --notes-file CHANGELOG.md\n\n"
      "  # Output as JSON\n"
      "  $ qv release edit v1.0.0 --title \"v1\" --json";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->tagName);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  addTextFlags(*cmd, &o->title, &o->notes, &o->notesFile);
  auto& fl = cmd->flags();
  fl.addString(&o->draft, "draft", 0, "", "Mark as draft (true/false)");
  fl.addString(&o->prerelease, "prerelease", 0, "", "Mark as prerelease (true/false)");
  fl.addString(&o->target, "target", 'T', "", "Target branch or commit SHA");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::release
