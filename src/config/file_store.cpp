/*
 * Reads whole files and runs locked read-modify-write cycles for the configuration directory.
 * updateFile joins the parts: it takes the lock, reads the current bytes, hands them to the
 * callback and writes what comes back, holding the lock until it returns. The lock is on a
 * separate ".lock" file beside the data file and holds back only those who take it too; plain
 * reads do not.
 */
#include "config/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/files.h"

namespace qv::config {
namespace {

Error sysError(std::string_view op, const std::string& path, int err) {
  return Error::make(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

// Closes the descriptor on each way out of its scope; copying is barred because two owners would
// close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { int f = fd_; fd_ = -1; return f; }

 private:
  int fd_;
};

}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

Result<std::optional<std::string>> readFileIfExists(const std::string& path) {
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) {
    // Also the case when a parent directory is missing; other failures stay errors, so an
    // unreadable file is not taken for an absent one.
    if (errno == ENOENT) return std::optional<std::string>();
    return sysError("open", path, errno);
  }
  Fd fd(raw);
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("read", path, errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(data));
}

// Waits until the current holder lets go. O_CLOEXEC matters: a program started meanwhile would
// otherwise inherit the descriptor and could keep the lock after this object is gone.
Result<FileLock> FileLock::acquire(const std::string& lockPath) {
  // Never through a link planted in its place: O_CREAT would create its target.
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return sysError("open lock file", lockPath, errno);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved first because close() may overwrite errno.
    int err = errno;
    ::close(fd);
    return sysError("lock", lockPath, err);
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

Result<bool> updateFile(const std::optional<std::string>& dir, std::string_view name,
                        const FileChange& change) {
  if (!dir) {
    // The callback runs even with no directory known, so its own errors and "nothing to write" win
    // over the missing-directory message.
    auto next = change(std::nullopt);
    if (!next) return next.error();
    if (!*next) return false;
    return Error::make(std::string(kNoConfigDirMessage));
  }
  std::string path = joinPath(*dir, name);
  if (!files::isDirectory(*dir)) {
    // Ask first, so that a change that writes nothing creates nothing either.
    auto current = readFileIfExists(path);
    if (!current) return current.error();
    auto next = change(*current);
    if (!next) return next.error();
    if (!*next) return false;
    if (auto st = files::makePrivateDirectory(*dir); !st) return st.error();
  }
  auto lock = FileLock::acquire(joinPath(*dir, std::string(name) + ".lock"));
  if (!lock) return lock.error();
  // Read again under the lock: another process may have written since the check above, so that
  // earlier result must not be reused.
  auto current = readFileIfExists(path);
  if (!current) return current.error();
  auto next = change(*current);
  if (!next) return next.error();
  if (!*next) return false;
  if (auto st = files::writeFileAtomic(path, **next); !st) return st.error();
  return true;
}

}  // namespace qv::config
