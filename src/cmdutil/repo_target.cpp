/*
 * Settles which repository a command works on, first as text and then as a parsed Repo. The flag
 * wins over the working copy, and failures on either route come back as usage errors, whatever
 * code the callback's own error had.
 */
#include "cmdutil/repo_target.h"

#include <fmt/format.h>

#include "git/repo.h"

namespace qv::cmdutil {

Result<std::string> resolveRepo(const std::string& repoFlag, const std::function<Result<std::string>()>& baseRepo) {
  if (!repoFlag.empty()) return repoFlag;
  // An empty std::function would throw when called, so it is tested first.
  if (!baseRepo) return Error::cli(ExitCode::Usage, "no repository specified. Use -R owner/repo");
  auto r = baseRepo();
  if (!r) {
    std::string msg = r.error().message();
    // Matches the text that the factory's baseRepo returns outside a working copy.
    if (msg.find("not in a git repository") != std::string::npos) return Error::cli(ExitCode::Usage, msg);
    return Error::cli(ExitCode::Usage, "no repository specified and could not determine current repository");
  }
  if (r->empty()) return Error::cli(ExitCode::Usage, "no repository specified and could not determine current repository");
  return *r;
}

Result<Repo> parseRepo(std::string_view text) {
  if (text.empty()) return Error::cli(ExitCode::Usage, "no repository specified. Use -R owner/repo");
  auto repo = git::parseRepo(text);
  if (!repo) return Error::cli(ExitCode::Usage, fmt::format("invalid repository format: {}", text));
  return repo;
}

Result<Repo> targetRepo(const Factory& f, const std::string& repoFlag) {
  auto full = resolveRepo(repoFlag, f.baseRepo);
  if (!full) return full.error();
  return parseRepo(*full);
}

}  // namespace qv::cmdutil
