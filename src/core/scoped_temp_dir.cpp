/*
 * Creates a uniquely named directory and ties its removal to the lifetime of one object.
 */
#include "core/scoped_temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace qv {

Result<ScopedTempDir> ScopedTempDir::make(std::string_view prefix) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "XXXXXX")).string();
  if (ec) return Error::wrap("failed to create temporary directory", Error::make(ec.message()));
  // mkdtemp replaces the X's inside `pattern` itself, so afterwards it holds the real path.
  if (!::mkdtemp(pattern.data()))
    return Error::wrap("failed to create temporary directory", Error::make(std::strerror(errno)));
  return ScopedTempDir(pattern);
}

// The source's path is emptied so that its destructor removes nothing.
ScopedTempDir::ScopedTempDir(ScopedTempDir&& o) noexcept : path_(std::exchange(o.path_, {})) {}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace qv
