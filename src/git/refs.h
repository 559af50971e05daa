#pragma once
// Checks for values that come from elsewhere (the service, the user) before
// they are handed to git, so none of them can be read as an option, a
// revision expression or a transport git should not use.
#include <string_view>

#include "core/result.h"
#include "git/runner.h"

namespace qv::git {

// A name `git check-ref-format --branch` accepts that does not begin with "-".
// "@" is refused too: inside a working copy git reads it as HEAD.
bool isValidBranchName(std::string_view name);
// https://host/..., ssh://host/... or the scp form git@host:path.
bool isValidCloneAddress(std::string_view address);
// 7 to 64 hexadecimal digits.
bool isValidCommitSha(std::string_view sha);
// A remote name: one component of a valid branch name (no "/"), so
// refs/remotes/<name>/<branch> stays unambiguous.
bool isValidRemoteName(std::string_view name);

// The same checks as errors naming what was refused; `what` reads like
// "head branch name".
Status requireBranchName(std::string_view what, std::string_view name);
Status requireCloneAddress(std::string_view what, std::string_view address);
Status requireCommitSha(std::string_view what, std::string_view sha);
Status requireRemoteName(std::string_view what, std::string_view name);

// For a transfer from an address the service gave: only https and ssh.
EnvMap remoteTransferEnv();

}  // namespace qv::git
