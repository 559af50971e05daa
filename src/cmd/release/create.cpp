/*
 * Creates a release for a tag and reports it as text or JSON. newCmdCreate fills a CreateOptions
 * record from the command line, and createRun refuses unsupported or conflicting flags, reads the
 * notes, sends the request and, for a prerelease, checks what the service stored. All input is
 * settled before the create request, so a bad flag or an unreadable notes file leaves nothing
 * behind on the service.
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

struct CreateOptions : cmdutil::CommandOptions {
  std::string tagName;
  std::string repository;
  std::string title;
  std::string notes;
  std::string notesFile;
  bool draft = false;
  bool prerelease = false;
  std::string target;
  cmdutil::JsonOutput json;
};

Status createRun(CreateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // Emptiness stands for "not given", so an empty --notes beside --notes-file is no conflict.
  if (!o.notes.empty() && !o.notesFile.empty()) return Error::cli(ExitCode::Usage, "cannot use both --notes and --notes-file");
  if (o.draft)
    return Error::cli(ExitCode::Usage,
                      "--draft is not supported by Quarvel release create API; create the release without --draft "
                      "or manage draft state in the web UI");
  std::string notes = o.notes;
  if (!o.notesFile.empty()) {
    auto text = readNotesFile(o.notesFile);
    if (!text) return text.error();
    notes = std::move(*text);
  }
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();

  api::CreateReleaseOptions req;
  req.tagName = o.tagName;
  req.name = o.title;
  req.body = notes;
  req.prerelease = o.prerelease;
  // A prerelease is marked in two fields of the request, the boolean above and this status.
  // Without --prerelease the status keeps its default.
  if (o.prerelease) req.releaseStatus = "pre";
  req.targetCommitish = o.target;
  auto created = api::createRelease(*t->client, t->repo, req);
  if (!created) return Error::wrap("failed to create release", created.error());
  api::Release release = std::move(*created);
  if (o.prerelease) {
    // The service may ignore the mark on creation; what it stored is what counts.
    if (auto reread = api::getRelease(*t->client, t->repo, o.tagName)) release = std::move(*reread);
    // The release already exists when this error is returned, and nothing here removes it. The
    // message says so, because running the same command again would start from a tag that already
    // has a release.
    if (!release.prerelease)
      return Error::make(
          fmt::format("release {} was created, but Quarvel API did not mark it as prerelease", o.tagName));
  }
  // With --prerelease this prints the reread release when the reread succeeded, otherwise the one
  // returned by the create request.
  if (o.json) return cmdutil::printJSON(*o.io, o.json, release);
  o.io->out().write(fmt::format("{} Created release {}\n  {}\n", cs.successIcon(), release.tagName, release.htmlUrl));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCreate(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "create <tag>", "Create a new release", createRun);
  cmd->longText =
      "Create a new release in a Quarvel repository.\n\n"
      "A release is associated with a git tag and can include release notes, binary assets and other metadata.";
  cmd->example =
      "  # Create a release\n"
      "  $ qv release create v1.0.0 -R owner/repo\n\n"
      "  # With a title and notes\n"
      "  $ qv release create v1.0.0 -R owner/repo --title \"Version 1.0\" --notes \"First release\"\n\n"
      "  # Notes from a file\n"
      "  $ qv release create v1.0.0 -R owner/repo --notes-file CHANGELOG.md\n\n"
      "  # A draft (not supported by the service yet)\n"
      "  $ qv release create v1.0.0 -R owner/repo --draft\n\n"
      "  # A prerelease\n"
      "  $ qv release create v1.0.0-rc1 -R owner/repo --prerelease\n\n"
      "  # Output as JSON\n"
      "  $ qv release create v1.0.0 -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->tagName);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  addTextFlags(*cmd, &o->title, &o->notes, &o->notesFile);
  auto& fl = cmd->flags();
  // Registered although createRun refuses it, so that the flag parses and the user gets
  // createRun's explanation.
  fl.addBool(&o->draft, "draft", 'd', false, "Mark as draft (currently unsupported by Quarvel release create API)");
  fl.addBool(&o->prerelease, "prerelease", 'p', false, "Mark as prerelease");
  fl.addString(&o->target, "target", 0, "", "Target commitish");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  return std::move(cmd);
}

}  // namespace qv::cmd::release
