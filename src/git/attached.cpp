/*
 * Starts git as a child that inherits the standard streams, then blocks until it ends and turns
 * its exit into a Status. No file actions are passed to the spawn, which is what leaves input,
 * output and error shared. Nothing is captured, so an error carries the exit status or signal and
 * not git's own text.
 */
#include "git/attached.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qv::git {

Status runAttached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  static char program[] = "git";
  argv.push_back(program);
  // The pointers borrow from args, which outlives the spawn; the cast is there because the spawn
  // call takes char* const[].
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Signals this process ignores (a broken pipe) are git's own business again.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, program, nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error::make(fmt::format("cannot run git: {}", std::strerror(rc)));

  int status = 0;
  // A signal handled here can interrupt the wait while git still runs, so EINTR waits again.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return Error::make(fmt::format("waiting for git: {}", std::strerror(errno)));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return Error::make(fmt::format("exit status {}", WEXITSTATUS(status)));
  if (WIFSIGNALED(status)) {
    const char* sig = ::strsignal(WTERMSIG(status));
    return Error::make(fmt::format("killed by signal: {}", sig ? sig : "unknown"));
  }
  return okStatus();
}

}  // namespace qv::git
