#pragma once
// Small operations that make commands behave alike: finding the target
// repository, a pull request's web address, and typed confirmations.
#include <functional>
#include <string>
#include <string_view>

#include "cmdutil/factory.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv {
class IOStreams;
}

namespace qv::cmdutil {

// The --repo value when given, else the working copy's repository.
Result<std::string> resolveRepo(const std::string& repoFlag, const std::function<Result<std::string>()>& baseRepo);
// Splits owner/name (also web and SSH addresses); failures are usage errors.
Result<Repo> parseRepo(std::string_view text);
// The target of a command that falls back to the working copy: resolveRepo, then parseRepo.
Result<Repo> targetRepo(const Factory& f, const std::string& repoFlag);
// The service's address when it sent one, else the merge-request page on `host`.
std::string resolvePRURL(const std::string& serviceURL, std::string_view host, std::string_view owner,
                         std::string_view name, long number);
// A failed git transfer over SSH to `host`, with the hint every such failure gets.
Error sshTransferError(std::string_view action, const Error& cause, std::string_view host);
// Asks for the expected answer unless --yes was given; refuses without a terminal.
Status confirmOrAbort(IOStreams* io, bool yes, std::string_view expected, std::string_view prompt);

}  // namespace qv::cmdutil
