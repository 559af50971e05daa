#pragma once
// The repository a command works on: --repo, or the working copy's.
#include <functional>
#include <string>
#include <string_view>

#include "cmdutil/factory.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::cmdutil {

// The --repo value when given, else the working copy's repository.
Result<std::string> resolveRepo(const std::string& repoFlag, const std::function<Result<std::string>()>& baseRepo);
// Splits owner/name (also web and SSH addresses); failures are usage errors.
Result<Repo> parseRepo(std::string_view text);
// The target of a command that falls back to the working copy: resolveRepo, then parseRepo.
Result<Repo> targetRepo(const Factory& f, const std::string& repoFlag);

}  // namespace qv::cmdutil
