/*
 * Finds programs whose file names carry the qv- prefix in the directories of a PATH value, and
 * replaces this process with one. The lookup by name and the full listing share one directory
 * filter and one name check, and the listing settles its names through the lookup, so both agree
 * on the path. Nothing is cached: the file system is read again on every call.
 */
#include "cmdutil/extensions.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "cli/command.h"
#include "cmdutil/auth_client.h"
#include "config/config.h"
#include "core/strings.h"
#include "git/runner.h"

extern char** environ;

namespace qv::cmdutil {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
  // because directories usually pass X_OK as well.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> absoluteDirectories(std::string_view pathList) {
  std::vector<std::string> dirs;
  // "/usr/bin::tools" leaves just "/usr/bin": neither an empty entry nor "tools" begins with a
  // slash.
  for (std::string_view d : strings::split(pathList, ':'))
    if (d.starts_with("/")) dirs.emplace_back(d);
  return dirs;
}

std::string extensionPath(const std::string& dir, std::string_view name) {
  return fmt::format("{}{}{}{}", dir, dir.ends_with("/") ? "" : "/", kExtensionPrefix, name);
}

}  // namespace

bool isExtensionName(std::string_view name) {
  if (name.empty() || name[0] == '-' || name[0] == '.') return false;
  // Plain range tests don't depend on the locale and are defined for negative char values, unlike
  // std::isalnum.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

std::optional<Extension> findExtension(std::string_view pathList, std::string_view name) {
  if (!isExtensionName(name)) return std::nullopt;
  for (const auto& dir : absoluteDirectories(pathList)) {
    std::string path = extensionPath(dir, name);
    if (isExecutableFile(path)) return Extension{std::string(name), std::move(path)};
  }
  return std::nullopt;
}

std::vector<Extension> findExtensions(std::string_view pathList, const cli::Command& root) {
  std::vector<std::string> names;
  for (const auto& dir : absoluteDirectories(pathList)) {
    DIR* d = ::opendir(dir.c_str());
    // A PATH entry that is missing or unreadable is passed over, so it can't hide the directories
    // after it.
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      std::string_view file(e->d_name);
      if (!file.starts_with(kExtensionPrefix)) continue;
      std::string_view name = file.substr(kExtensionPrefix.size());
      if (isExtensionName(name) && !root.child(name)) names.emplace_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  // std::unique drops adjacent equals only, so the sort has to come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<Extension> out;
  // The scan looked at names alone; this second lookup drops files that can't be executed and
  // picks the directory.
  for (const auto& n : names)
    if (auto ext = findExtension(pathList, n)) out.push_back(std::move(*ext));
  return out;
}

std::string searchPath() {
  const char* p = std::getenv("PATH");
  return p ? std::string(p) : std::string();
}

Status execExtension(const Extension& ext, const std::vector<std::string>& args) {
  // The extension works against the host and directory this program would:
  // a bad QV_HOST stops here as it would stop any command.
  auto host = activeHost();
  if (!host) return host.error();
  git::EnvMap extra{{"QV_HOST", *host}};
  if (auto dir = config::configDir()) extra["QV_CONFIG_DIR"] = *dir;
  std::vector<std::string> envStore = git::mergedEnvironment(environ, extra);
  std::vector<char*> envp;
  // The pointers refer into envStore, which must not grow or go away before execve; argStore below
  // is likewise complete before its pointers are taken.
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore{ext.path};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  ::execve(ext.path.c_str(), argv.data(), envp.data());
  // Reached only on failure, since a successful execve doesn't return.
  return Error::make(fmt::format("failed to run extension {}: {}", ext.path, std::strerror(errno)));
}

}  // namespace qv::cmdutil
