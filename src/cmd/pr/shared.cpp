/*
 * Fills in the wording and links the pull request commands have in common, leaving number parsing,
 * the not-found check and the host to the cli and cmdutil helpers.
 */
#include "cmd/pr/shared.h"

#include <fmt/format.h>

#include "cli/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/errors.h"
#include "config/hosts.h"
#include "core/utf8.h"

namespace qv::cmd::pr {

void bindPrNumber(cli::Command& cmd, int64_t* number) { cmd.bindIntArg(number, "invalid PR number"); }

Error prNotFound(const Error& err, int64_t number, const Repo& repo) {
  return cmdutil::wrapNotFound(err, fmt::format("PR #{} not found in {}/{}", number, repo.owner, repo.name));
}

std::string prWebURL(const Repo& repo, int64_t number) {
  return fmt::format("https://{}/{}/{}/pulls/{}", cmdutil::linkHost(), repo.owner, repo.name, number);
}

std::string truncateBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // The dots come on top of the limit: 12 ASCII characters with maxBytes 10 give 13 bytes.
  return std::string(utf8::cutBytes(text, maxBytes)) + "...";
}

}  // namespace qv::cmd::pr
