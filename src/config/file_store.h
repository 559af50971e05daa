#pragma once
// Private files in the configuration directory: whole-file reads, atomic
// replacement and locked read-modify-write cycles.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv::config {

inline constexpr std::string_view kNoConfigDirMessage =
    "cannot determine configuration directory; set QV_CONFIG_DIR";

// The whole file, or nullopt when it does not exist.
Result<std::optional<std::string>> readFileIfExists(const std::string& path);

// An exclusive advisory lock on a lock file, held until destruction.
class FileLock {
 public:
  static Result<FileLock> acquire(const std::string& lockPath);
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Given the current bytes (nullopt: no file), returns the bytes to write, or
// nullopt to leave the file alone.
using FileChange =
    std::function<Result<std::optional<std::string>>(const std::optional<std::string>& current)>;

// Runs one read-modify-write cycle of `name` in `dir` under the file's lock.
// Returns whether the file was written. Without a directory, or when the
// directory does not exist yet, nothing is created unless `change` asks for a
// write. `change` may run more than once and must depend only on its input.
Result<bool> updateFile(const std::optional<std::string>& dir, std::string_view name,
                        const FileChange& change);

std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace qv::config
