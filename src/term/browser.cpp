/*
 * Opens a web address in a separate program. openInBrowser checks the address, splits the launcher
 * setting into words, appends the address and spawns the result directly, with no shell in
 * between. A bad address or setting returns an error before any process is started.
 */
#include "term/browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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
  // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as negative
  // and be refused.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

Result<std::vector<std::string>> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that a quoted empty string ('') still yields a word.
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      // The word may just have been moved from, so it is cleared before it is used again.
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == line.size()) return Error::make("unterminated escape");
      word += line[i];
    } else if (c == '\'') {
      size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return Error::make("unterminated quote");
      word.append(line.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == line.size()) return Error::make("unterminated quote");
        if (line[i] == '"') break;
        // Inside double quotes the backslash is dropped only before a double quote, backslash,
        // dollar sign or backtick; "a\nb" keeps its backslash and the letter n.
        if (line[i] == '\\' && i + 1 < line.size() && std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) ++i;
        word += line[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

Status openInBrowser(std::string_view url, std::string_view launcher) {
  if (!isWebAddress(url)) return Error::make("refusing to open non-web address");
  std::vector<std::string> words{"xdg-open"};
  if (launcher.find_first_not_of(" \t\n") != std::string_view::npos) {
    auto split = splitCommandLine(launcher);
    if (!split) return Error::wrap("invalid browser setting", split.error());
    words = std::move(*split);
  }
  // Added after the split, so quotes or backslashes in the address are not interpreted and it
  // stays one argument.
  words.emplace_back(url);
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The launcher gets an empty stdin and cannot take input meant for this process; stdout and
  // stderr are inherited.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return Error::make("exec: \"" + words[0] + "\": " + std::string(std::strerror(rc)));
  // Not waited for; reaping without blocking avoids a zombie if it already ended.
  waitpid(pid, nullptr, WNOHANG);
  return {};
}

}  // namespace qv
