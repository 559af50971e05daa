#include "term/browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/strings.h"

extern char** environ;

namespace qv {
namespace {

bool isWebAddress(std::string_view url) {
  std::string lower = strings::toLower(url.substr(0, 8));
  std::string_view rest;
  if (lower.starts_with("https://")) rest = url.substr(8);
  else if (lower.starts_with("http://")) rest = url.substr(7);
  else return false;
  if (rest.empty() || rest[0] == '/') return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

Status openInBrowser(std::string_view url) {
  if (!isWebAddress(url)) return Error::make("refusing to open non-web address");
  std::string program = "xdg-open";
  std::string arg(url);
  char* argv[] = {program.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error::make("exec: \"xdg-open\": " + std::string(std::strerror(rc)));
  // Not waited for; reaping without blocking avoids a zombie if it already ended.
  waitpid(pid, nullptr, WNOHANG);
  return {};
}

}  // namespace qv
