/*
 * Creates directories and places whole files through a temporary sibling. A PendingFile goes
 * through open, write and commit in that order: open sets fd_ and tmp_, commit closes the
 * descriptor and moves the file onto the target's name, and forget clears tmp_ to mark that
 * nothing is left to remove. The destructor calls discard, so an early return on failure needs no
 * cleanup of its own.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace qv::files {
namespace {

Error filesSysError(std::string_view op, const std::string& path, int err) {
  return Error::make(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

// "a.json" gives ".", "/a.json" gives "/" and "/x/a.json" gives "/x".
std::string filesParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a rename durable; a failure here loses nothing already written.
void filesSyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works through ever longer prefixes: "a/b//c" makes "a" and "a/b", skips "a/b/" and then makes
// "a/b//c".
Status makeDirectories(const std::string& dir, unsigned mode) {
  if (dir.empty()) return Error::make("mkdir: empty path");
  std::string sofar;
  size_t pos = 0;
  while (pos <= dir.size()) {
    size_t slash = dir.find('/', pos);
    if (slash == std::string::npos) slash = dir.size();
    sofar = dir.substr(0, slash);
    pos = slash + 1;
    if (sofar.empty() || sofar.ends_with('/')) continue;  // the root, or "a//b"
    if (::mkdir(sofar.c_str(), static_cast<mode_t>(mode)) == 0) continue;
    int err = errno;
    // Another process may have just made the same directory, so EEXIST counts as success unless
    // the name turns out not to be a directory.
    if (err == EEXIST && isDirectory(sofar)) continue;
    return Error::make(fmt::format("mkdir {}: {}", sofar, err == EEXIST ? "not a directory" : std::strerror(err)));
  }
  return okStatus();
}

Status makePrivateDirectory(const std::string& dir) {
  if (isDirectory(dir)) return okStatus();
  if (Status st = makeDirectories(dir, 0700); !st) return st;
  // The umask may have taken bits away; the owner needs all three.
  if (::chmod(dir.c_str(), 0700) != 0) return filesSysError("chmod", dir, errno);
  return okStatus();
}

PendingFile::PendingFile(std::string target, Options options)
    : target_(std::move(target)), options_(std::move(options)) {}

Status PendingFile::open() {
  const std::string dir = filesParentOf(target_);
  const std::string base = target_.substr(target_.find_last_of('/') + 1);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name sits in the target's directory so that the rename stays within one file system.
    // O_EXCL refuses a name that is taken, and only then is another random one tried.
    std::string tmp = fmt::format("{}/.{}.{:08x}{}", dir, base, rd(), options_.suffix);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    // A custom openFile has to report failure as open(2) does, with a negative result and errno
    // set, since both are read below.
    int fd = options_.openFile ? options_.openFile(tmp, flags, options_.mode)
                               : ::open(tmp.c_str(), flags, static_cast<mode_t>(options_.mode));
    if (fd >= 0) {
      fd_ = fd;
      tmp_ = std::move(tmp);
      if (options_.exactMode && ::fchmod(fd_, static_cast<mode_t>(options_.mode)) != 0) {
        // Built before discard(), which clears tmp_ and may overwrite errno.
        Error err = filesSysError("chmod", tmp_, errno);
        discard();
        return err;
      }
      return okStatus();
    }
    if (errno != EEXIST) return filesSysError("open", tmp, errno);
  }
  return Error::make(fmt::format("open {}: no free temporary name", target_));
}

Status PendingFile::write(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return filesSysError("write", tmp_, errno);
    // write(2) may take only part of the data, so the loop goes on with the rest.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return okStatus();
}

Result<bool> PendingFile::commit(Replace replace) {
  // The contents are synced before the rename; otherwise a crash could leave the target's name on
  // an incomplete file.
  if (options_.sync && ::fsync(fd_) != 0) return filesSysError("sync", tmp_, errno);
  int fd = fd_;
  // Cleared before the close, so that after a failed close discard() doesn't close the same number
  // again.
  fd_ = -1;
  if (::close(fd) != 0) return filesSysError("close", tmp_, errno);
  const bool moved = replace == Replace::Yes ? ::rename(tmp_.c_str(), target_.c_str()) == 0 : moveWithoutReplacing();
  if (!moved) {
    if (replace == Replace::No && errno == EEXIST) {
      discard();
      return false;
    }
    return filesSysError("rename", target_, errno);
  }
  forget();
  if (options_.sync) filesSyncDir(filesParentOf(target_));
  return true;
}

void PendingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  forget();
}

// tmp_ guards the callback: released runs once per temporary file, and a discard() after a
// successful commit does nothing.
void PendingFile::forget() {
  if (!tmp_.empty() && options_.released) options_.released();
  tmp_.clear();
}

// False with errno set; EEXIST when the target is there.
bool PendingFile::moveWithoutReplacing() {
  if (::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a hard link fails as well on a file
  // that is there.
  if (::link(tmp_.c_str(), target_.c_str()) != 0) return false;
  ::unlink(tmp_.c_str());
  return true;
}

Status writeFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  PendingFile::Options options;
  options.mode = mode;
  options.exactMode = true;
  options.sync = true;
  options.suffix = ".tmp";
  PendingFile file(path, std::move(options));
  if (Status st = file.open(); !st) return st;
  if (Status st = file.write(data); !st) return st;
  auto placed = file.commit(PendingFile::Replace::Yes);
  if (!placed) return placed.error();
  return okStatus();
}

}  // namespace qv::files
