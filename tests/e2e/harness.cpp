/*
 * Runs a program with fork and execve, over three pipes or in a pseudo-terminal, and gathers its
 * output, exit code and ending signal in a RunResult. Both runners build the argument vectors
 * first, read output until it ends or the deadline passes, then hand the process to waitExit under
 * that same deadline. The QvSession methods merge their extra variables over a copy of the
 * session's environment and pass it to one of the runners. The git helpers do the same with
 * settings that lead git to the test service.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace qv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Fills exitCode and signal of `r`.
void waitExit(pid_t pid, Clock::time_point deadline, RunResult& r) {
  // waitpid returns 0 while the program still runs, so this polls every 5 ms. Past the deadline
  // the program is killed and reaped, and the early return leaves exitCode at -1 and signal at 0.
  int status = 0;
  while (true) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return;
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

// Clamped at 0 because poll takes a negative timeout as "wait forever". With 1.9 ms left it gives
// 1, past the deadline 0.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// Bytes are taken as unsigned so that values from 0x80 up do not sign-extend into the upper bits
// of the hash. Passing the last result back in as `hash` gives the same value as hashing all the
// pieces at once.
uint64_t fnv1a(std::string_view data, uint64_t hash) {
  for (unsigned char c : data) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

RunResult runProcess(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                     const std::string& input, int timeoutSeconds, size_t keepOut, const std::string& cwd) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not end the test run
  // Built before the fork, so that the child need not allocate memory between fork and execve.
  ExecArgs exec(binary, args, env);
  int in[2], out[2], err[2];
  // O_CLOEXEC drops the original pipe ends at execve, while the copies dup2 makes on 0, 1 and 2
  // stay open. Otherwise the program would hold the write end of its own standard input and never
  // see it end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
    ::execve(binary.c_str(), exec.argv.data(), exec.envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
    // from the test process.
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);

  RunResult result;
  result.outHash = fnv1a({});
  size_t written = 0;
  int inFd = in[1];
  // Closing at once lets a program that reads standard input see its end straight away.
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  char buf[8192];
  while ((outFd >= 0 || errFd >= 0) && Clock::now() < deadline) {
    // poll ignores entries with a negative descriptor and leaves their revents at 0, so closed
    // streams can keep their slots.
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (::poll(fds, 3, msLeft(deadline)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come without POLLIN once the writer is gone; the read then returns 0 and the
      // stream is closed below.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0 && i == 0) {
        std::string_view got(buf, static_cast<size_t>(n));
        result.outBytes += got.size();
        result.outHash = fnv1a(got, result.outHash);
        // Appends only what still fits. With keepOut 10 and 8 bytes kept, a read of 5 adds 2; once
        // 10 are kept it adds nothing.
        result.out.append(got.substr(0, keepOut - std::min(keepOut, result.out.size())));
      } else if (n > 0) {
        result.err.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? outFd : errFd) = -1;
      }
    }
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // The descriptor is non-blocking, so a large input goes out in parts between reads. A
      // blocking write could hang both sides, with the program stuck on a full output pipe.
      ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();  // reader went away
      if (written == input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  // Standard input may still be open here if the program closed its outputs without reading
  // everything. Closing it before the wait lets a program that is still reading finish.
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) ::close(fd);
  waitExit(pid, deadline, result);
  return result;
}

RunResult runInPty(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                   const std::vector<PtyStep>& steps, int timeoutSeconds, const std::string& cwd) {
  ExecArgs exec(binary, args, env);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int master = -1;
  // forkpty gives the child the terminal as its standard streams and as its controlling terminal;
  // this side keeps the master.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return {};
  }
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
    ::execve(binary.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  RunResult result;
  bool open = true;
  char buf[4096];
  // Reads what is there within `ms`; false once the terminal has closed.
  auto pump = [&](int ms) {
    pollfd p{master, POLLIN, 0};
    // A timeout leaves `open` as it is, so the calling loops go round and check the deadline
    // again.
    if (::poll(&p, 1, ms) <= 0) return;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) result.out.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) open = false;  // EIO: the program closed the terminal
  };

  size_t seen = 0;  // output before this offset was matched by an earlier step
  for (const auto& step : steps) {
    size_t at = std::string::npos;
    while (open && Clock::now() < deadline && (at = result.out.find(step.expect, seen)) == std::string::npos)
      pump(std::min(msLeft(deadline), 100));
    // The last pump may have brought the text and also closed the terminal or used up the time, in
    // which case the loop ended without searching again.
    if (at == std::string::npos) at = result.out.find(step.expect, seen);
    if (at == std::string::npos) {
      ADD_FAILURE() << "never saw \"" << step.expect << "\"; the terminal showed:\n" << result.out;
      break;
    }
    // A match of 6 characters at offset 10 moves this to 16, so a later step expecting the same
    // prompt needs a new appearance of it.
    seen = at + step.expect.size();
    // Typing before the program turns echo off would put the typed text, such as a token, into the
    // captured output.
    if (step.waitForEchoOff) {
      termios t{};
      while (Clock::now() < deadline && ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (t.c_lflag & ECHO) ADD_FAILURE() << "the terminal's echo never went off";
    }
    if (step.signal != 0) ::kill(pid, step.signal);
    else if (::write(master, step.send.data(), step.send.size()) != static_cast<ssize_t>(step.send.size()))
      ADD_FAILURE() << "cannot type into the terminal";
  }
  while (open && Clock::now() < deadline) pump(std::min(msLeft(deadline), 100));
  // The master stays open until the program has been reaped, since closing it hangs up the
  // terminal and could end the program with SIGHUP.
  waitExit(pid, deadline, result);
  // The mode the program left behind, read before the terminal goes away.
  termios t{};
  result.echoAtEnd = ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO);
  ::close(master);
  return result;
}

// Both stores are filled before any pointer is taken, because a growing vector moves its strings
// and would leave earlier pointers dangling. The binary's path becomes argv[0], and both pointer
// lists end in the null that execve requires.
ExecArgs::ExecArgs(const std::string& binary, const std::vector<std::string>& args, const Env& env) {
  argStore.push_back(binary);
  argStore.insert(argStore.end(), args.begin(), args.end());
  for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
}

const std::string& qvBinary() {
  static const std::string path = QV_BINARY;
  return path;
}

QvSession::QvSession() : service_(std::make_unique<testsvc::TestService>()) {
  configDir_ = home_.path() + "/config";
  ::mkdir(configDir_.c_str(), 0700);
  // The child gets exactly these entries and inherits nothing from the test process, apart from
  // the sanitizer settings copied below.
  env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", home_.path()},
      {"QV_CONFIG_DIR", configDir_},
      {"HTTPS_PROXY", service_->proxyUrl()},
      {"SSL_CERT_FILE", service_->caFile()},
      {"NO_COLOR", "1"},
      {"TERM", "xterm"},
      {"LANG", "C.UTF-8"},
  };
  // Sanitizer settings of the test run reach the program under test too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) env[name] = v;
}

// The check is not fatal, so the result comes back even after a failure.
RunResult QvSession::ok(const std::vector<std::string>& args, const std::string& input) {
  RunResult r = run(args, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r;
}

Json QvSession::json(const std::vector<std::string>& args) { return Json::parse(ok(args).out); }

RunResult QvSession::run(const std::vector<std::string>& args, const std::string& input, const Env& extra) {
  Env e = env;
  for (const auto& [k, v] : extra) e[k] = v;
  return runProcess(qvBinary(), args, e, input, 60, SIZE_MAX, cwd);
}

// Starts a helper with the path of a result file, the qv binary and then qv's own arguments, and
// reads the peak from that file afterwards. `tmp` has to outlive that read.
RunResult QvSession::runLarge(const std::vector<std::string>& args, size_t keepOut, const Env& extra) {
  Env e = env;
  for (const auto& [k, v] : extra) e[k] = v;
  testkit::TempDir tmp;
  std::vector<std::string> helperArgs{tmp.file("peak"), qvBinary()};
  helperArgs.insert(helperArgs.end(), args.begin(), args.end());
  RunResult r = runProcess(QV_PEAK_RSS, helperArgs, e, {}, 120, keepOut);
  r.peakRssKb = std::atol(testkit::readFile(tmp.file("peak")).c_str());
  return r;
}

RunResult QvSession::runPty(const std::vector<std::string>& args, const std::vector<PtyStep>& steps, const Env& extra) {
  Env e = env;
  for (const auto& [k, v] : extra) e[k] = v;
  return runInPty(qvBinary(), args, e, steps, 30, cwd);
}

Env gitRemoteEnv(const testsvc::TestService& service, GitHttps https) {
  const std::string host = service.kHostNames[0];
  // git replaces the insteadOf prefix by the part after "url.", so "git@<host>:owner/name.git"
  // becomes "<git root>/owner/name.git".
  const std::string rewrite = "url." + service.gitRoot() + "/.insteadOf";
  // A list of pairs and not a map, because Rewrite adds the same key a second time and git honours
  // both values.
  std::vector<std::pair<std::string, std::string>> config = {
      {rewrite, "git@" + host + ":"},
      {"user.name", "QV Tester"},
      {"user.email", "tester@quarvel.test"},
      {"advice.detachedHead", "false"},
  };
  if (https == GitHttps::Rewrite) {
    config.emplace_back(rewrite, "https://" + host + "/");
  } else {
    config.emplace_back("http.proxy", service.proxyUrl());
    config.emplace_back("http.sslCAInfo", service.caFile());
  }
  // The count has to match the numbered pairs below, which start at 0: Rewrite has 5 entries,
  // KEY_0 to KEY_4, and Served has 6.
  Env env{{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_COUNT", std::to_string(config.size())}};
  // An inherited GIT_SSL_CAINFO would win over the configuration.
  if (https == GitHttps::Served) env["GIT_SSL_CAINFO"] = service.caFile();
  for (size_t i = 0; i < config.size(); ++i) {
    env["GIT_CONFIG_KEY_" + std::to_string(i)] = config[i].first;
    env["GIT_CONFIG_VALUE_" + std::to_string(i)] = config[i].second;
  }
  return env;
}

// execve does not search PATH, so the full path is looked up here, once, on the first call.
const std::string& gitBinary() {
  static const std::string path = [] {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
      if (std::string p = std::string(dir) + "/git"; ::access(p.c_str(), X_OK) == 0) return p;
    return std::string("git");
  }();
  return path;
}

// The entries of gitEnv() win over the session's own. A failure is reported with the whole
// command, and the output is still returned.
std::string QvSession::git(const std::string& dir, const std::vector<std::string>& args) {
  Env e = env;
  for (const auto& [k, v] : gitEnv()) e[k] = v;
  RunResult r = runProcess(gitBinary(), args, e, {}, 60, SIZE_MAX, dir);
  if (r.exitCode != 0) {
    std::string cmd;
    for (const auto& a : args) cmd += " " + a;
    ADD_FAILURE() << "git" << cmd << " in " << dir << " exited " << r.exitCode << ":\n" << r.err;
  }
  return r.out;
}

RunResult QvSession::gitRun(const std::string& dir, const std::vector<std::string>& args, GitHttps https) {
  Env e = env;
  for (const auto& [k, v] : gitEnv(https)) e[k] = v;
  e["GIT_TERMINAL_PROMPT"] = "0";
  return runProcess(gitBinary(), args, e, {}, 60, SIZE_MAX, dir);
}

// The counter gives each copy its own directory, wc-1, wc-2 and so on. The identity goes into the
// copy's own configuration, so commits there also work in runs without gitEnv().
std::string QvSession::workingCopy(const std::string& fullName) {
  const std::string dir = home_.path() + "/wc-" + std::to_string(++copies_);
  git(home_.path(), {"clone", "--quiet", "https://" + std::string(service_->kHostNames[0]) + "/" + fullName + ".git", dir});
  git(dir, {"config", "user.name", "QV Tester"});
  git(dir, {"config", "user.email", "tester@quarvel.test"});
  return dir;
}

}  // namespace qv::e2e
