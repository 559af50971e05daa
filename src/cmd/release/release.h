#pragma once
// The `release` group. Each command keeps its options record in its own
// file; the steps several of them share are declared here.
#include <memory>
#include <string>
#include <string_view>

#include "cmdutil/factory.h"
#include "core/error.h"
#include "core/result.h"
#include "core/repo.h"

namespace qv::cli {
class Command;
}
namespace qv::api {
struct Release;
}

namespace qv::cmd::release {

std::unique_ptr<cli::Command> newCmdRelease(Factory& f);

std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdDelete(Factory& f);
std::unique_ptr<cli::Command> newCmdDownload(Factory& f);
std::unique_ptr<cli::Command> newCmdEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdUpload(Factory& f);
std::unique_ptr<cli::Command> newCmdView(Factory& f);

// A 404 becomes "release <tag> not found in owner/name" (exit code 3).
Error releaseNotFound(const Error& err, std::string_view tag, const Repo& repo);
// The text of --notes-file; a failure is "failed to read notes file".
Result<std::string> readNotesFile(const std::string& path);
// --title, --notes and --notes-file, as create and edit declare them.
void addTextFlags(cli::Command& cmd, std::string* title, std::string* notes, std::string* notesFile);
// The release's name, or its tag when it has none.
const std::string& releaseTitle(const ::qv::api::Release& r);

}  // namespace qv::cmd::release
