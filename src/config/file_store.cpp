#include "config/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qv::config {
namespace {

Error sysError(std::string_view op, const std::string& path, int err) {
  return Error::make(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return okStatus();
}

Status writeTemp(int fd, std::string_view data, const std::string& path) {
  if (::fchmod(fd, 0600) != 0) return sysError("chmod", path, errno);
  if (auto st = writeAll(fd, data, path); !st) return st;
  if (::fsync(fd) != 0) return sysError("sync", path, errno);
  return okStatus();
}

// Makes the rename itself durable; a failure here loses nothing already written.
void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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

Status ensurePrivateDir(const std::string& dir) {
  if (dir.empty()) return Error::make("empty configuration directory");
  if (isDirectory(dir)) return okStatus();
  std::string parent = parentOf(dir);
  if (parent != dir && !isDirectory(parent)) {
    if (auto st = ensurePrivateDir(parent); !st) return st;
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST && isDirectory(dir)) return okStatus();
    return sysError("mkdir", dir, errno);
  }
  // The umask may have taken bits away; the owner needs all three.
  if (::chmod(dir.c_str(), 0700) != 0) return sysError("chmod", dir, errno);
  return okStatus();
}

Status writeFileAtomic(const std::string& path, std::string_view data) {
  std::string dir = parentOf(path);
  std::string base = path.substr(path.find_last_of('/') + 1);
  std::string tmp = joinPath(dir, "." + base + ".tmp-XXXXXX");
  int raw = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (raw < 0) return sysError("create temporary file for", path, errno);
  Fd fd(raw);
  Status st = writeTemp(fd.get(), data, path);
  if (st && ::close(fd.release()) != 0) st = sysError("close", path, errno);
  if (st && ::rename(tmp.c_str(), path.c_str()) != 0) st = sysError("rename", path, errno);
  if (!st) {
    ::unlink(tmp.c_str());
    return st;
  }
  syncDir(dir);
  return okStatus();
}

Result<FileLock> FileLock::acquire(const std::string& lockPath) {
  // Never through a link planted in its place: O_CREAT would create its target.
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return sysError("open lock file", lockPath, errno);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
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
    auto next = change(std::nullopt);
    if (!next) return next.error();
    if (!*next) return false;
    return Error::make(std::string(kNoConfigDirMessage));
  }
  std::string path = joinPath(*dir, name);
  if (!isDirectory(*dir)) {
    // Ask first, so that a change that writes nothing creates nothing either.
    auto current = readFileIfExists(path);
    if (!current) return current.error();
    auto next = change(*current);
    if (!next) return next.error();
    if (!*next) return false;
    if (auto st = ensurePrivateDir(*dir); !st) return st.error();
  }
  auto lock = FileLock::acquire(joinPath(*dir, std::string(name) + ".lock"));
  if (!lock) return lock.error();
  auto current = readFileIfExists(path);
  if (!current) return current.error();
  auto next = change(*current);
  if (!next) return next.error();
  if (!*next) return false;
  if (auto st = writeFileAtomic(path, **next); !st) return st.error();
  return true;
}

}  // namespace qv::config
