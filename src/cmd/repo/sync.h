#pragma once
// The path rules of `repo sync`, exposed for their tests.
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv::cmd::repo {

struct SourceDir {
  std::string absolute;  // links resolved
  std::string relative;  // to the working copy's top; "." for the top itself
};

// The source directory inside the working copy whose top is `top`.
Result<SourceDir> resolveSourceDir(const std::string& top, const std::string& text);
// The target directory, cleaned, relative to the target repository's top.
Result<std::string> validateTargetDir(std::string_view text);
// "sync/<owner-name>/<branch>/<source dir>", each part made branch-safe.
std::string buildSyncBranch(std::string_view ownerName, std::string_view branch, std::string_view sourceDir);
std::string sanitizeBranchSegment(std::string_view text);

// Fails when an existing component of `relative` below `root` is a symbolic
// link (links are not followed).
Status checkNoLinkBelow(const std::string& root, const std::string& relative);
// Replaces the tree at `dest` by a copy of the tree at `source` (inside the
// working copy `top`): ".git" entries are left out at any depth, links are
// followed only to regular files inside `top`, and anything but regular files
// and directories is refused. Nothing is followed while removing.
Status replaceDirContents(const std::string& top, const std::string& source, const std::string& dest);

}  // namespace qv::cmd::repo
