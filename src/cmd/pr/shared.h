#pragma once
// Steps the pull request commands share.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/repo.h"

namespace qv::cli {
class Command;
}

namespace qv::cmd::pr {

// Binds the one positional argument as the pull request number:
// "invalid PR number: <arg>" (usage) when it is not a decimal integer.
void bindPrNumber(cli::Command& cmd, int64_t* number);

// A 404 from the service becomes "PR #<n> not found in owner/name" (exit code 3).
Error prNotFound(const Error& err, int64_t number, const Repo& repo);

// The pull request's page on the default web host, built here rather than
// taken from the service: https://<host>/owner/name/pulls/<n>.
std::string prWebURL(const Repo& repo, int64_t number);

// Text cut to at most `maxBytes` bytes at a character boundary, with "..."
// when something was cut.
std::string truncateBytes(std::string_view text, size_t maxBytes);

}  // namespace qv::cmd::pr
