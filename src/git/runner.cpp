/*
 * Runs one program to its end and collects or forwards what it prints. The run checks the
 * directory, makes the pipes, spawns the child, closes its own copies of the write ends, drains
 * the read ends and then waits. That order matters: the drain ends when the pipes report end of
 * file, and waiting first could hang on a child blocked by a full pipe. Small owner types release
 * descriptors and spawn settings on the early returns.
 */
#include "git/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qv::git {
namespace {

// Closes the descriptors it holds on every exit path.
struct Fds {
  int fd[4] = {-1, -1, -1, -1};
  ~Fds() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void close(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    // Marking the slot empty keeps the destructor from closing the same number again, which could
    // by then belong to another open file.
    fd[i] = -1;
  }
};

// Ties the spawn actions' init to their destroy, so an early return does not leak them; SpawnAttr
// does the same for the attributes.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&fa_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&fa_); }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&a_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a_); }
  posix_spawnattr_t* get() { return &a_; }

 private:
  posix_spawnattr_t a_;
};

std::string errnoText(int err) { return std::strerror(err); }

// Drains the pipes until the child has closed both ends, handing each piece
// to the sink of its stream.
bool drain(int outFd, int errFd, const OutputSink& onOut, const OutputSink& onErr) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  // poll skips entries with a negative descriptor, so combined mode passes -1 for the second one
  // and counts one open stream.
  int open = errFd >= 0 ? 2 : 1;
  char buf[16384];
  while (open > 0) {
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report POLLHUP alone, and
      // the read is what shows the end of file.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // End of file and a read error both retire the stream; the loop ends once the count of
        // open streams reaches 0.
        fds[i].fd = -1;
        --open;
        continue;
      }
      const OutputSink& sink = i == 0 ? onOut : onErr;
      // Bytes without a sink are still read and then dropped, since a pipe left full would block
      // the child.
      if (sink) sink(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  return true;
}

// Checked before the spawn, whose failure would read as if git were missing.
std::optional<Error> workingDirError(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return Error::make(fmt::format("chdir {}: {}", dir, errnoText(errno)));
  if (!S_ISDIR(st.st_mode)) return Error::make(fmt::format("chdir {}: {}", dir, errnoText(ENOTDIR)));
  return std::nullopt;
}

// The child starts with default signal handling whatever this process ignores or blocks.
void setDefaultChildSignals(SpawnAttr& attr) {
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so these three are reset by name; the empty mask
  // takes care of blocked ones.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigmask(attr.get(), &none);
  posix_spawnattr_setsigdefault(attr.get(), &defaults);
  posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// How the child ended, as an error; nullopt for exit status 0.
std::optional<Error> childStatusError(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return Error::make(fmt::format("exit status {}", WEXITSTATUS(status)));
  if (WIFSIGNALED(status)) {
    const char* sig = ::strsignal(WTERMSIG(status));
    return Error::make(fmt::format("killed by signal: {}", sig ? sig : "unknown"));
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> mergedEnvironment(char** base, const EnvMap& extra) {
  std::vector<std::string> env;
  for (char** e = base; e && *e; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    // An inherited entry is dropped when extra sets the same name, so the child does not see two
    // values for it. With PATH=/a inherited and PATH=/b in extra, just PATH=/b remains.
    if (extra.count(name) == 0) env.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

RunResult ProcessRunner::run(const Invocation& inv) {
  RunResult res;
  if (!inv.dir.empty()) {
    res.error = workingDirError(inv.dir);
    if (res.error) return res;
  }

  Fds fds;  // 0/1: output pipe read/write, 2/3: stderr pipe read/write
  bool combined = inv.mode == OutputMode::Combined;
  // Close-on-exec keeps the pipe's original descriptors out of the child; the copies made by dup2
  // below do not carry the flag and stay open. If the second pipe fails, the first is closed by
  // Fds.
  if (::pipe2(fds.fd, O_CLOEXEC) != 0 || (!combined && ::pipe2(fds.fd + 2, O_CLOEXEC) != 0)) {
    res.error = Error::make(fmt::format("cannot run {}: {}", program_, errnoText(errno)));
    return res;
  }

  SpawnActions actions;
  // Standard input is /dev/null, so a git that tries to read from it gets end of file and does not
  // wait for the user.
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), fds.fd[1], 1);
  // In combined mode both streams share one pipe, which keeps their text in the order it was
  // written.
  posix_spawn_file_actions_adddup2(actions.get(), combined ? fds.fd[1] : fds.fd[3], 2);
  if (!inv.dir.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), inv.dir.c_str());
  SpawnAttr attr;
  setDefaultChildSignals(attr);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& a : inv.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  std::vector<char*> envp;
  char** childEnv = environ;
  if (!inv.extraEnv.empty()) {
    envStore = mergedEnvironment(environ, inv.extraEnv);
    // The pointers are taken after envStore is complete, because growing the vector would move the
    // strings and leave earlier pointers dangling.
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    childEnv = envp.data();
  }

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, program_.c_str(), actions.get(), attr.get(), argv.data(), childEnv);
  if (rc != 0) {
    res.error = Error::make(fmt::format("cannot run {}: {}", program_, errnoText(rc)));
    return res;
  }
  // While this process held a write end, the pipe would never report end of file and drain would
  // not return. In combined mode slot 3 is already -1 and the call does nothing.
  fds.close(1);
  fds.close(3);

  OutputSink keep = [&res](std::string_view s) { res.output.append(s); };
  bool forward = inv.mode == OutputMode::Forward;
  bool drained = forward ? drain(fds.fd[0], fds.fd[2], inv.outSink, inv.errSink)
                         : drain(fds.fd[0], fds.fd[2], keep, nullptr);
  // Closing the descriptors may change errno, so the reason for a failed drain is kept first.
  int saved = errno;
  fds.close(0);  // a child still writing now gets EPIPE instead of blocking forever
  fds.close(2);

  int status = 0;
  // The child is waited for even after a failed drain, or it would remain as a zombie.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      res.error = Error::make(fmt::format("waiting for {}: {}", program_, errnoText(errno)));
      return res;
    }
  }
  // A failed drain takes precedence over the exit status, because the collected output may then be
  // incomplete.
  if (!drained) res.error = Error::make(fmt::format("reading output of {}: {}", program_, errnoText(saved)));
  else res.error = childStatusError(status);
  return res;
}

}  // namespace qv::git
