/*
 * Bridges HTTP requests to git's CGI program. A request is checked for credentials, described in
 * CGI environment variables, and its body is fed to the child process while the output is
 * collected. That output, a header block followed by the body, is then split and copied into the
 * HTTP response. serveGitTransfer() expects a path that isGitTransfer() has accepted, because it
 * cuts the repository name out without checking again.
 */
#include "testkit/service/git_http.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <regex>

#include "git/runner.h"
#include "testkit/service/store.h"

extern char** environ;

namespace qv::testsvc {
namespace {

// Runs `argv` with `env`, feeding `input` and collecting standard output;
// standard error goes nowhere. False when it could not run or failed.
bool runFed(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
            std::string& out) {
  int in[2], outPipe[2];
  // Close-on-exec keeps the pipe ends out of the child except for the copies made as 0 and 1. A
  // child holding the write end of its own input would never see it end.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // These arrays only point into argv and env, and both must end with a null pointer.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  // The parent then closes the child's two ends, whether or not the spawn worked. If it kept
  // outPipe[1] open, the read loop would never reach end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(outPipe[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(outPipe[0]);
    return false;
  }
  // Written and read together, so neither side waits on a full pipe.
  int inFd = in[1], outFd = outPipe[0];
  ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  size_t written = 0;
  // With nothing to send, closing at once gives the child its end of input.
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  char buf[16384];
  // The end of the child's output ends the loop, even if some input is still unwritten.
  while (outFd >= 0) {
    // poll ignores a negative descriptor, so a closed input needs no separate case.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    // After an interrupted poll both revents are still 0, so the loop just goes round again.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    // A hang-up also counts here: the read then returns the remaining bytes or 0, which closes the
    // pipe.
    if (fds[0].revents) {
      ssize_t n = ::read(outFd, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) {
        ::close(outFd);
        outFd = -1;
      }
    }
    if (inFd >= 0 && fds[1].revents) {
      // Non-blocking, so a full pipe takes only part of the input or none; written remembers where
      // to go on.
      ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (outFd >= 0) ::close(outFd);
  int status = 0;
  // Waits on every path after a successful spawn, so no zombie is left behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The bytes of a base64 text, or nullopt when it is not one.
std::optional<std::string> gitHttpBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  // The number of bits read but not yet written out. "TWE=" brings 6, then 12 (writes "M", 4
  // left), then 10 (writes "a", 2 left); "=" stops the loop and the spare bits are dropped.
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// The login whose token is the password of the request's Basic credentials:
// nullopt without credentials, empty when they name no known token.
std::optional<std::string> gitHttpLogin(const httplib::Request& req, const Store& store) {
  std::string value = req.get_header_value("Authorization");
  if (value.empty()) return std::nullopt;
  // Another scheme, or "Basic " with nothing after it, counts as bad credentials, not as none.
  if (value.size() <= 6 || strncasecmp(value.c_str(), "Basic ", 6) != 0) return std::string();
  auto decoded = gitHttpBase64(std::string_view(value).substr(6));
  size_t colon = decoded ? decoded->find(':') : std::string::npos;
  // The split is at the first colon, so a password may contain colons: "me:ab:c" gives "ab:c".
  if (colon == std::string::npos) return std::string();
  auto who = store.tokens.find(decoded->substr(colon + 1));
  return who == store.tokens.end() ? std::string() : who->second;
}

}  // namespace

bool isGitTransfer(const std::string& path) {
  // Compiled once, on first use. regex_match needs the whole path to fit, so longer paths below a
  // repository are not taken.
  static const std::regex pattern(R"(/[^/]+/[^/]+\.git/(info/refs|git-upload-pack|git-receive-pack))");
  return std::regex_match(path, pattern);
}

void serveGitTransfer(const httplib::Request& req, httplib::Response& res, const std::string& path,
                      const std::string& query, Store& store) {
  // For "/o/n.git/info/refs" the search starts at the second slash and finds ".git/" at 4, so the
  // name is the 3 characters from 1: "o/n".
  const size_t nameEnd = path.find(".git/", path.find('/', 1));
  const RepoState* repo = store.repo(path.substr(1, nameEnd - 1));
  const std::optional<std::string> login = gitHttpLogin(req, store);
  // An unknown repository asked for without credentials passes, and git http-backend answers for
  // it.
  if ((login && login->empty()) || (!login && repo && repo->repo.isPrivate)) {
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"Quarvel\"");
    res.set_content("authentication required\n", "text/plain");
    return;
  }
  // Added over the process's own environment. REMOTE_USER must not be empty, because http-backend
  // by default accepts pushes only from an authenticated user.
  git::EnvMap cgi = {
      {"GIT_PROJECT_ROOT", store.gitRoot},
      {"GIT_HTTP_EXPORT_ALL", "1"},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_CONFIG_COUNT", "0"},
      {"REQUEST_METHOD", req.method},
      {"PATH_INFO", path},
      {"QUERY_STRING", query},
      {"CONTENT_TYPE", req.get_header_value("Content-Type")},
      {"CONTENT_LENGTH", std::to_string(req.body.size())},
      {"REMOTE_USER", login ? *login : "quarvel"},  // pushes to a public repository are open to anyone here
      {"REMOTE_ADDR", "127.0.0.1"},
      {"GIT_PROTOCOL", req.get_header_value("Git-Protocol")},
  };
  // The server may have unpacked a compressed body already; pass on only what still is.
  if (req.body.size() >= 2 && static_cast<unsigned char>(req.body[0]) == 0x1f &&
      static_cast<unsigned char>(req.body[1]) == 0x8b)
    cgi["HTTP_CONTENT_ENCODING"] = "gzip";
  std::string out;
  // The exit result is not used; whether a header block arrived decides below.
  runFed({"git", "http-backend"}, git::mergedEnvironment(environ, cgi), req.body, out);
  // Headers may end in CRLF or bare LF lines. sep is the length of the blank-line mark, so the
  // body starts at end + sep.
  size_t end = out.find("\r\n\r\n");
  size_t sep = 4;
  if (end == std::string::npos) {
    end = out.find("\n\n");
    sep = 2;
  }
  if (end == std::string::npos) {
    res.status = 500;
    res.set_content("git http-backend gave no answer\n", "text/plain");
    return;
  }
  // CGI programs send a Status header only when the answer is not a plain success, so 200 is the
  // default.
  res.status = 200;
  std::string contentType = "text/plain";
  size_t at = 0;
  const std::string head = out.substr(0, end);
  while (at < head.size()) {
    size_t eol = head.find('\n', at);
    std::string line = head.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    at = eol == std::string::npos ? head.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // atoi stops at the blank: "404 Not Found" gives 404.
    if (name == "Status") res.status = std::atoi(value.c_str());
    else if (name == "Content-Type") contentType = value;
    else res.set_header(name, value);
  }
  // The body may be binary pack data; std::string carries its NUL bytes unchanged.
  res.set_content(out.substr(end + sep), contentType);
}

}  // namespace qv::testsvc
