/*
 * Decides by syntax alone whether a name, address or commit id may be passed to git; neither git
 * nor the network is asked. The isValid functions hold the rules, and the require functions wrap
 * them into a Status whose message quotes the refused value. Remote names reuse the branch rules.
 * The environment for transfers is a separate measure that git itself applies, so it has to be
 * passed along with the run.
 */
#include "git/refs.h"

#include <fmt/format.h>

namespace qv::git {
namespace {

// The parameter is unsigned so that bytes from 0x80 up stay above 0x20; as negative chars they
// would count as controls and UTF-8 names would be refused.
bool isControlOrSpace(unsigned char c) { return c <= 0x20 || c == 0x7f; }

// One slash-separated part of a ref name.
bool validComponent(std::string_view c) {
  if (c.empty() || c.front() == '.') return false;
  // Git appends ".lock" to a ref's file name while updating it, so a ref with that ending would
  // clash.
  if (c.ends_with(".lock")) return false;
  return true;
}

bool validHost(std::string_view host) {
  // A host starting with "-" could be taken for an option by the ssh program git starts.
  if (host.empty() || host.front() == '-') return false;
  for (unsigned char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == '[' || c == ']' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool isValidBranchName(std::string_view name) {
  if (name.empty() || name.front() == '-' || name == "HEAD" || name == "@") return false;
  if (name.back() == '.' || name.back() == '/') return false;
  // In a revision expression ".." makes a range and "@{" a reflog or upstream lookup.
  if (name.find("..") != std::string_view::npos || name.find("@{") != std::string_view::npos) return false;
  for (unsigned char c : name) {
    if (isControlOrSpace(c)) return false;
    switch (c) {
      case '~': case '^': case ':': case '?': case '*': case '[': case '\\':
        return false;
      default:
        break;
    }
  }
  size_t start = 0;
  for (;;) {
    size_t slash = name.find('/', start);
    // The last part has no slash after it, and npos as the length then takes the rest. "a//b"
    // yields "a" and then an empty part, which is refused; "a/.b" fails on its second part.
    std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!validComponent(part)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool isValidCloneAddress(std::string_view address) {
  for (unsigned char c : address)
    if (isControlOrSpace(c)) return false;
  for (std::string_view scheme : {"https://", "ssh://"}) {
    if (!address.starts_with(scheme)) continue;
    std::string_view rest = address.substr(scheme.size());
    std::string_view authority = rest.substr(0, rest.find('/'));
    // Login details are dropped up to the last "@", so "user@host" is checked as "host".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return validHost(authority) && authority.size() < rest.size();
  }
  // git reads "user@host:path" as ssh only when no "/" comes before the colon.
  if (!address.starts_with("git@")) return false;
  std::string_view rest = address.substr(4);
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon + 1 == rest.size()) return false;
  // For "git@a/b:c" the host comes out as "a/b" and validHost refuses its slash, which keeps out
  // what git would read as a local path.
  std::string_view host = rest.substr(0, colon);
  return host.find(':') == std::string_view::npos && host.find('[') == std::string_view::npos && validHost(host);
}

bool isValidCommitSha(std::string_view sha) {
  // Both bounds are inclusive. Abbreviated ids pass, and 64 digits is the length of a full SHA-256
  // id.
  if (sha.size() < 7 || sha.size() > 64) return false;
  for (char c : sha)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool isValidRemoteName(std::string_view name) {
  return name.find('/') == std::string_view::npos && isValidBranchName(name);
}

Status requireBranchName(std::string_view what, std::string_view name) {
  if (isValidBranchName(name)) return {};
  return Error::make(fmt::format("refusing {} \"{}\": not a valid git branch name", what, name));
}

Status requireCloneAddress(std::string_view what, std::string_view address) {
  if (isValidCloneAddress(address)) return {};
  return Error::make(
      fmt::format("refusing {} \"{}\": only https://, ssh:// and git@host:path addresses are used", what, address));
}

Status requireCommitSha(std::string_view what, std::string_view sha) {
  if (isValidCommitSha(sha)) return {};
  return Error::make(fmt::format("refusing {} \"{}\": not 7 to 64 hexadecimal digits", what, sha));
}

Status requireRemoteName(std::string_view what, std::string_view name) {
  if (isValidRemoteName(name)) return {};
  return Error::make(fmt::format("refusing {} \"{}\": not usable as a git remote name", what, name));
}

// The variable is git's colon-separated list of permitted transports; a transport left out of it,
// such as file or ext, is refused by git.
EnvMap remoteTransferEnv() { return {{"GIT_ALLOW_PROTOCOL", "https:ssh"}}; }

}  // namespace qv::git
