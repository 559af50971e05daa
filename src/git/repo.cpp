/*
 * Converts between repository references as people and git remotes write them and the owner, name
 * and host they stand for. parseRepo picks a parser by prefix; the http form goes through a small
 * URL splitter, the scp form is cut up by hand. Each parser checks the resulting segments before
 * it returns a Repo, so the address builders can paste them in without escaping. An empty host
 * means none was written, and the builders then fill in the default.
 */
#include "git/repo.h"

#include <fmt/format.h>

#include <vector>

#include "core/strings.h"

namespace qv::git {
namespace {

std::string_view trimGitSuffix(std::string_view s) {
  if (s.ends_with(".git")) s.remove_suffix(4);
  return s;
}

// Owner and name end up as path segments of API and clone addresses, so values
// that would change the shape of such a path are refused.
bool safeSegment(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos;
}

// For the forms with exactly two parts; a name with a "/" is refused here and is left to
// safeNestedName.
bool safeRepo(const Repo& r) { return safeSegment(r.owner) && safeSegment(r.name); }

// A sub-group name ("sub/repo") reaches API paths as one escaped segment, so
// only its pieces must not be empty or dot segments of a clone or web address.
bool safeNestedName(std::string_view name) {
  for (;;) {
    // "sub/repo" is checked as "sub" and then "repo". "sub//repo" fails on the empty piece between
    // the slashes, and "sub/../repo" on the dots.
    size_t i = name.find('/');
    if (!safeSegment(name.substr(0, i))) return false;
    if (i == std::string_view::npos) return true;
    name.remove_prefix(i + 1);
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // No digit has the value -1, so callers can test the sign.
  return -1;
}

Error urlError(std::string_view url, std::string_view why) {
  return Error::make(fmt::format("cannot parse URL \"{}\": {}", url, why));
}

bool isHostChar(unsigned char c) {
  if (c >= 0x80) return true;  // internationalised names arrive as UTF-8
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

bool allDigits(std::string_view s) {
  // An empty string passes, so a missing port and a bare trailing colon, as in "host:", are both
  // accepted.
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks "host", "host:port", "[v6]" or "[v6]:port".
bool validHostPort(std::string_view hp) {
  std::string_view host = hp;
  std::string_view port;
  if (hp.starts_with('[')) {
    size_t close = hp.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = hp.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
    // For "[::1]:80" the bracket closes at index 4, so the three characters from index 1, "::1",
    // are checked. Colons are allowed here because they separate the groups of an IPv6 address.
    for (char c : hp.substr(1, close - 1))
      if (!isHostChar(static_cast<unsigned char>(c)) && c != ':') return false;
    return allDigits(port);
  }
  // Splitting at the last colon leaves an earlier one in the host, where isHostChar refuses it.
  // "a:b:80" therefore fails, and an IPv6 address has to be written in brackets.
  size_t colon = hp.rfind(':');
  if (colon != std::string_view::npos) {
    host = hp.substr(0, colon);
    port = hp.substr(colon + 1);
  }
  for (char c : host)
    if (!isHostChar(static_cast<unsigned char>(c))) return false;
  return allDigits(port);
}

// The host stays empty when the address has no "//" part. The path keeps its leading slash.
struct ParsedURL {
  std::string host;  // with its port when one is written
  std::string path;  // percent-decoded
};

Result<ParsedURL> parseURL(std::string_view url) {
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return urlError(url, "control character in URL");
  }
  // The fragment goes first because a "?" after the "#" belongs to it and does not start a query.
  std::string_view rest = url.substr(0, url.find('#'));
  rest = rest.substr(0, rest.find('?'));

  size_t colon = rest.find(':');
  size_t firstSlash = rest.find('/');
  // A colon marks a scheme only when it comes before the first slash; in "a/b:c" it is part of the
  // path.
  if (colon != std::string_view::npos && colon > 0 && (firstSlash == std::string_view::npos || colon < firstSlash)) {
    std::string_view scheme = rest.substr(0, colon);
    bool schemeOk = (scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z');
    for (char c : scheme) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum && c != '+' && c != '-' && c != '.') schemeOk = false;
    }
    if (!schemeOk) return urlError(url, "invalid scheme");
    rest.remove_prefix(colon + 1);
  }

  ParsedURL out;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // The login part ends at the last "@", and it is removed before the check because its own
    // colon would be taken for a port.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!validHostPort(authority)) return urlError(url, "invalid host or port");
    out.host = std::string(authority);
  }

  out.path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      out.path += rest[i];
      continue;
    }
    // Both digits must lie inside the text, so "%4" at the end is an error. "%41" gives 4 * 16 + 1
    // = 65, the letter A, and the index then skips the two digits.
    int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    int lo = hi >= 0 ? hexValue(rest[i + 2]) : -1;
    if (lo < 0) return urlError(url, "invalid percent escape");
    out.path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

std::string gitURL(const Repo& repo, std::string_view protocol) {
  // A host parsed with a port keeps it, so "host:8080" ends up in the https address as written.
  std::string_view h = repo.host.empty() ? kDefaultWebHost : std::string_view(repo.host);
  if (protocol == "ssh") return fmt::format("git@{}:{}/{}.git", h, repo.owner, repo.name);
  return fmt::format("https://{}/{}/{}.git", h, repo.owner, repo.name);
}

std::string webURL(const Repo& repo) {
  std::string_view h = repo.host.empty() ? kDefaultWebHost : std::string_view(repo.host);
  return fmt::format("https://{}/{}/{}", h, repo.owner, repo.name);
}

Result<Repo> parseHTTPURL(std::string_view url) {
  auto parsed = parseURL(url);
  if (!parsed) return parsed.error();
  std::string_view path = parsed->path;
  if (path.starts_with('/')) path.remove_prefix(1);
  // The path was decoded before this point, so a "%2F" has already become a slash and counts as a
  // separator below. "/o/r.git" is reduced to "o/r", which gives owner "o" and name "r".
  path = trimGitSuffix(path);
  auto parts = strings::split(path, '/');
  Error invalid = Error::make(fmt::format("invalid repository path: {}", url));
  if (parts.size() != 2) return invalid;
  // The parts are views into parsed->path; moving the host out leaves that string untouched.
  Repo r{std::string(parts[0]), std::string(parts[1]), std::move(parsed->host)};
  if (!safeRepo(r)) return invalid;
  return r;
}

// Hand-written form of ^git@([^:]+):([^/]+)/(.+?)(?:\.git)?$ : the host runs to
// the first ':', the owner to the next '/', and the rest (no line breaks) is
// the name less one optional ".git".
Result<Repo> parseSSHURL(std::string_view addr) {
  Error invalid = Error::make(fmt::format("invalid SSH URL format: {}", addr));
  if (!addr.starts_with("git@")) return invalid;
  std::string_view rest = addr.substr(4);
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) return invalid;
  std::string_view host = rest.substr(0, colon);
  rest.remove_prefix(colon + 1);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return invalid;
  std::string_view owner = rest.substr(0, slash);
  std::string_view name = rest.substr(slash + 1);
  if (name.empty() || name.find('\n') != std::string_view::npos) return invalid;
  // The size test keeps a name that is just ".git" whole, as the pattern wants at least one
  // character before the suffix.
  if (name.size() > 4) name = trimGitSuffix(name);
  Repo r{std::string(owner), std::string(name), std::string(host)};
  // The owner is a single segment, while the name may hold further slashes for sub-groups.
  if (!safeSegment(r.owner) || !safeNestedName(r.name)) return invalid;
  return r;
}

Result<Repo> parseRepo(std::string_view ref) {
  // The prefixes are tested first because full addresses contain slashes too and would be
  // miscounted by the split below.
  if (ref.starts_with("http://") || ref.starts_with("https://")) return parseHTTPURL(ref);
  if (ref.starts_with("git@")) return parseSSHURL(ref);
  auto parts = strings::split(ref, '/');
  Error invalid = Error::make(fmt::format("invalid repository format: {}", ref));
  if (parts.size() != 2) return invalid;
  Repo r{std::string(parts[0]), std::string(trimGitSuffix(parts[1])), {}};
  if (!safeRepo(r)) return invalid;
  return r;
}

}  // namespace qv::git
