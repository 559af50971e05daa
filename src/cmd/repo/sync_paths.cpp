/*
 * Turns user text into checked source and target directories, names the sync branch, and replaces
 * one directory tree by a copy of another. Source paths are resolved on disk, while target paths
 * are cleaned as text alone, so links in the target need the separate walk in checkNoLinkBelow.
 * That walk and the path checks have to come before replaceDirContents, which deletes the
 * destination first and then fills it through the recursive copyTree. Failures come back as Status
 * or Result values, and a copy that fails midway leaves the destination partly filled.
 */
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cmd/repo/sync.h"
#include "core/strings.h"

namespace fs = std::filesystem;

namespace qv::cmd::repo {
namespace {

// Lexical cleaning of a relative path: no empty or "." segments, inner ".."
// resolved; "" for nothing left.
std::string cleanRelative(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view seg : strings::split(text, '/')) {
    if (seg.empty() || seg == ".") continue;
    // A ".." cancels the segment before it, but one with nothing left to cancel is kept so callers
    // can see the escape: "a/./b/../c" gives "a/c", and "a/../../b" gives "../b".
    if (seg == ".." && !out.empty() && out.back() != "..") {
      out.pop_back();
      continue;
    }
    out.push_back(seg);
  }
  return strings::join(std::vector<std::string>(out.begin(), out.end()), "/");
}

// Only a failure to make the path absolute reaches `ec`. When links can't be resolved, for
// instance because the path doesn't exist, the lexically normalized path is returned, and the
// caller still has to check what is there.
std::string canonicalDir(const fs::path& p, std::error_code& ec) {
  fs::path abs = fs::absolute(p, ec);
  if (ec) return {};
  std::error_code linkErr;
  fs::path canon = fs::canonical(abs, linkErr);
  return (linkErr ? abs.lexically_normal() : canon).string();
}

// Compares whole components, so with top "/w" the path "/w2/f" becomes "../w2/f" and is outside,
// while a file named "..f" directly below the top is inside. Both paths must already be canonical,
// since no link is resolved here.
bool isInside(const fs::path& path, const fs::path& top) {
  std::string rel = path.lexically_relative(top).string();
  return !rel.empty() && rel != ".." && !rel.starts_with("../");
}

Error fsError(std::string_view what, const fs::path& p, const std::error_code& ec) {
  return Error::make(fmt::format("{} {}: {}", what, p.string(), ec.message()));
}

Status copyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) return okStatus();
  // A partial file is removed under a separate error code, so the copy's own error is the one
  // reported.
  std::error_code ignored;
  fs::remove(to, ignored);
  return fsError("copy", from, ec);
}

// `to` must already exist, and `top` must be canonical because resolved link targets are compared
// with it.
Status copyTree(const fs::path& top, const fs::path& from, const fs::path& to) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return fsError("read directory", from, ec);
  // Directory iteration has no fixed order; sorting makes the copy order, and so the first error
  // reported, repeatable.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& src : entries) {
    // Tested by name before any stat, so a ".git" file, directory or link is skipped alike.
    if (src.filename() == ".git") continue;
    fs::path dst = to / src.filename();
    // symlink_status looks at the entry itself; a plain status call would follow the link and hide
    // it from the checks below.
    fs::file_status st = fs::symlink_status(src, ec);
    if (ec) return fsError("stat", src, ec);
    if (fs::is_symlink(st)) {
      fs::path target = fs::canonical(src, ec);
      if (ec) return fsError("resolve link", src, ec);
      if (!isInside(target, top))
        return Error::make(fmt::format("link {} points outside the working copy", src.lexically_relative(top).string()));
      // From here `st` describes the link's target, so an accepted link takes the regular file
      // branch below. Links to directories are refused, which also keeps the recursion from
      // looping through them.
      st = fs::status(target, ec);
      if (ec) return fsError("stat", target, ec);
      if (!fs::is_regular_file(st))
        return Error::make(fmt::format("link {} does not point to a regular file", src.lexically_relative(top).string()));
    }
    if (fs::is_directory(st)) {
      fs::create_directory(dst, ec);
      if (ec) return fsError("create directory", dst, ec);
      fs::permissions(dst, fs::perms(0755), ec);
      if (Status s = copyTree(top, src, dst); !s) return s;
    } else if (fs::is_regular_file(st)) {
      // copy_file follows a link given as its source, so the destination receives the contents as
      // a regular file, not a link.
      if (Status s = copyFile(src, dst); !s) return s;
    } else {
      return Error::make(
          fmt::format("{} is neither a regular file nor a directory", src.lexically_relative(top).string()));
    }
  }
  return okStatus();
}

}  // namespace

Result<SourceDir> resolveSourceDir(const std::string& top, const std::string& text) {
  if (strings::trimSpace(text).empty()) return Error::cli(ExitCode::Usage, "source directory is required");
  std::error_code ec;
  std::string root = canonicalDir(top, ec);
  if (ec) return Error::wrap("failed to resolve repository root", Error::make(ec.message()));
  // Relative text is taken from the repository's top, not from the current directory.
  fs::path joined = text.starts_with('/') ? fs::path(text) : fs::path(root) / text;
  std::string source = canonicalDir(joined, ec);
  if (ec) return Error::wrap("failed to access source directory", Error::make(ec.message()));
  // Both sides went through canonicalDir, so a link leading out of the repository shows up as a
  // leading "..". The top itself gives ".".
  std::string rel = fs::path(source).lexically_relative(root).string();
  if (rel.empty()) return Error::make(fmt::format("failed to resolve source directory: {} is not below {}", source, root));
  if (rel == ".." || rel.starts_with("../")) return Error::cli(ExitCode::Usage, "source directory must stay inside the current repository");
  fs::file_status st = fs::status(source, ec);
  if (ec) return Error::wrap("failed to access source directory", fsError("stat", source, ec));
  if (!fs::is_directory(st)) return Error::cli(ExitCode::Usage, fmt::format("source path must be a directory: {}", text));
  return SourceDir{source, rel};
}

Result<std::string> validateTargetDir(std::string_view text) {
  std::string_view t = strings::trimSpace(text);
  // The target always lies below the clone: a leading "/" means its top.
  while (t.starts_with('/')) t.remove_prefix(1);
  // Cleaning comes before the checks, so "a/.." counts as the root and "docs/../.git" is seen as
  // ".git"; "/docs//api/" passes as "docs/api".
  std::string cleaned = cleanRelative(t);
  if (cleaned.empty()) return Error::cli(ExitCode::Usage, "target directory must be a non-root directory");
  if (cleaned == ".." || cleaned.starts_with("../")) return Error::make("target directory must stay inside the target repository");
  for (std::string_view seg : strings::split(cleaned, '/'))
    if (seg == ".git") return Error::make("target directory must not target the repository metadata directory");
  return cleaned;
}

// "Feature/My_Work." becomes "feature-my-work". Text with nothing but separators and dots, or none
// at all, becomes "sync", so the segment is never empty.
std::string sanitizeBranchSegment(std::string_view text) {
  std::string s = strings::toLower(text);
  for (char& c : s)
    if (c == '/' || c == '\\' || c == ' ' || c == '_') c = '-';
  size_t b = s.find_first_not_of("-.");
  if (b == std::string::npos) return "sync";
  size_t e = s.find_last_not_of("-.");
  return s.substr(b, e - b + 1);
}

// For "Acme/tools", "main" and "./docs/api" the result is "sync/Acme-tools/main/docs-api"; the
// owner-name part keeps its case. A source directory of "." cleans to nothing and ends in "sync".
std::string buildSyncBranch(std::string_view ownerName, std::string_view branch, std::string_view sourceDir) {
  std::string repo(ownerName);
  std::replace(repo.begin(), repo.end(), '/', '-');
  return fmt::format("sync/{}/{}/{}", repo, sanitizeBranchSegment(branch), sanitizeBranchSegment(cleanRelative(sourceDir)));
}

Status checkNoLinkBelow(const std::string& root, const std::string& relative) {
  fs::path p = root;
  std::string walked;
  for (std::string_view seg : strings::split(relative, '/')) {
    p /= seg;
    walked += (walked.empty() ? "" : "/") + std::string(seg);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      // Once a component is missing, nothing below it can exist, so no link can follow.
      if (errno == ENOENT) return okStatus();
      return Error::make(fmt::format("stat {}: {}", walked, std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode))
      return Error::make(fmt::format("target directory must not pass through a symbolic link: {}", walked));
  }
  return okStatus();
}

// `dest` must not overlap `source`, because the old tree is gone before the first file is read.
Status replaceDirContents(const std::string& top, const std::string& source, const std::string& dest) {
  std::error_code ec;
  fs::remove_all(dest, ec);  // removes links, never what they point to
  if (ec) return fsError("remove", dest, ec);
  fs::create_directories(dest, ec);
  if (ec) return fsError("create directory", dest, ec);
  fs::permissions(dest, fs::perms(0755), ec);
  // copyTree compares canonical link targets with this root, so a `top` reached through a link has
  // to be resolved first.
  std::string root = fs::canonical(top, ec).string();
  if (ec) return fsError("resolve", top, ec);
  return copyTree(root, source, dest);
}

}  // namespace qv::cmd::repo
