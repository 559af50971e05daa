/*
 * Gives commands a common way to settle their target repository, build a pull request address,
 * explain SSH failures and ask for a typed confirmation. The target goes from the flag, or the
 * factory's baseRepo callback, through resolveRepo as text and then through parseRepo into a Repo.
 * The confirmation reads the answer from the user's input stream and returns success only for
 * --yes or a matching answer.
 */
#include "cmdutil/repo_helpers.h"

#include <fmt/format.h>

#include "config/hosts.h"
#include "core/strings.h"
#include "git/repo.h"
#include "term/iostreams.h"

namespace qv::cmdutil {
namespace {

Error nonInteractive() { return Error::cli(ExitCode::Usage, "confirmation required in non-interactive mode; rerun with --yes"); }

}  // namespace

Result<std::string> resolveRepo(const std::string& repoFlag, const std::function<Result<std::string>()>& baseRepo) {
  // Returned unchecked; parseRepo judges its form later.
  if (!repoFlag.empty()) return repoFlag;
  if (!baseRepo) return Error::cli(ExitCode::Usage, "no repository specified. Use -R owner/repo");
  auto r = baseRepo();
  if (!r) {
    std::string msg = r.error().message();
    // This one cause is passed on because the user can act on it; other failures get the general
    // message below.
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

std::string resolvePRURL(const std::string& serviceURL, std::string_view host, std::string_view owner,
                         std::string_view name, long number) {
  // Trimming serves the blank test alone; the address is returned as received.
  if (!strings::trimSpace(serviceURL).empty()) return serviceURL;
  if (number < 1 || owner.empty() || name.empty()) return {};
  return fmt::format("https://{}/{}/{}/merge_requests/{}", host, owner, name, number);
}

Error sshTransferError(std::string_view action, const Error& cause, std::string_view host) {
  return Error::withCause(
      fmt::format("{} via SSH: {}; ensure an SSH key with access to git@{} is configured", action, cause.message(), host),
      cause);
}

Status confirmOrAbort(IOStreams* io, bool yes, std::string_view expected, std::string_view prompt) {
  // Comes first, so --yes works with no streams at all.
  if (yes) return {};
  // Without this, pressing Enter alone would match an empty target.
  if (expected.empty()) return Error::cli(ExitCode::Usage, "missing confirmation target");
  if (!io || !io->canPrompt()) return nonInteractive();
  if (!prompt.empty()) {
    io->errOut().write(prompt);
    io->errOut().flush();
  }
  std::string line;
  InStream& in = io->in();
  bool sawNewline = false;
  // Reading one byte at a time stops right at the newline and requests nothing beyond it.
  char buf[1];
  for (;;) {
    long n = in.read(buf, 1);
    if (n < 0) {
      // A read error after some text isn't fatal: what was typed is still compared.
      if (strings::trimSpace(line).empty()) return Error::make("failed to read confirmation: read error");
      break;
    }
    if (n == 0) break;
    if (buf[0] == '\n') {
      sawNewline = true;
      break;
    }
    line += buf[0];
  }
  // Input that ends with nothing typed counts as non-interactive, while a bare Enter sets
  // sawNewline and fails as a mismatch below.
  if (!sawNewline && strings::trimSpace(line).empty()) return nonInteractive();
  if (strings::trimSpace(line) != expected) return Error::cli(ExitCode::Usage, "confirmation did not match expected value");
  return {};
}

}  // namespace qv::cmdutil
