/*
 * Builds the `release` command group and holds the small steps its commands share. The group
 * itself carries help text and annotations; its seven subcommands come from a callback handed to
 * addLazily, each made by its own newCmd function. The helpers turn a lookup error into one that
 * names tag and repository, choose the title to show, read a notes file and declare the text
 * flags.
 */
#include "cmd/release/release.h"

#include <fmt/format.h>

#include "api/records/release.h"
#include "cli/command.h"
#include "cmdutil/errors.h"
#include "text/user_text.h"

namespace qv::cmd::release {

Error releaseNotFound(const Error& err, std::string_view tag, const Repo& repo) {
  return cmdutil::wrapNotFound(err, fmt::format("release {} not found in {}/{}", tag, repo.owner, repo.name));
}

// The result refers into `r`, so the release must outlive it; binding it to a temporary's title
// would leave it dangling.
const std::string& releaseTitle(const api::Release& r) { return r.name.empty() ? r.tagName : r.name; }

std::unique_ptr<cli::Command> newCmdRelease(Factory& f) {
  auto cmd = std::make_unique<cli::Command>("release <command>", "Manage releases");
  cmd->longText =
      "Manage Quarvel releases.\n\n"
      "Releases are immutable snapshots of the code at a point in time, often associated with version tags.";
  cmd->example =
      "  # Create a release\n"
      "  $ qv release create v1.0.0 -R owner/repo\n\n"
      "  # List releases\n"
      "  $ qv release list -R owner/repo\n\n"
      "  # View a release\n"
      "  $ qv release view v1.0.0 -R owner/repo\n\n"
      "  # Delete a release\n"
      "  $ qv release delete v1.0.0 -R owner/repo";
  cmd->setAnnotation("IsCore", "true");
  cmd->setAnnotation(cli::kTopicAnnotation, "releases");
  // The callback holds `f` by reference, so the factory must still be alive when the subcommands
  // are added.
  cmd->addLazily([&f](cli::Command& self) {
    // Kept in this order: help lists them so.
    self.add(newCmdCreate(f));
    self.add(newCmdDelete(f));
    self.add(newCmdDownload(f));
    self.add(newCmdEdit(f));
    self.add(newCmdList(f));
    self.add(newCmdUpload(f));
    self.add(newCmdView(f));
  });
  return cmd;
}

Result<std::string> readNotesFile(const std::string& path) {
  auto text = text::readTextFile(path);
  if (!text) return Error::wrap("failed to read notes file", text.error());
  return text;
}

void addTextFlags(cli::Command& cmd, std::string* title, std::string* notes, std::string* notesFile) {
  auto& fl = cmd.flags();
  fl.addString(title, "title", 't', "", "Release title");
  fl.addString(notes, "notes", 'n', "", "Release notes");
  fl.addString(notesFile, "notes-file", 'F', "", "Read release notes from file");
}

}  // namespace qv::cmd::release
