/*
 * Reduces a host name to one lower-case spelling or refuses it: " Git.Example " becomes
 * "git.example".
 */
#include "config/trusted_host.h"

#include <fmt/format.h>

#include "config/hosts.h"
#include "core/strings.h"

namespace qv::config {
namespace {

bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

Result<std::string> normalizeTrustedHost(std::string_view host) {
  // Lower-casing has to come before the character check, which accepts no capitals.
  std::string h = strings::toLower(strings::trimUnicodeSpace(host));
  if (h.empty()) return std::string(kDefaultWebHost);
  // The character rule alone refuses "://", '/', '\\', '@' and ':' as well.
  for (char c : h) {
    if (!isHostChar(c)) {
      // The message names the default host and doesn't repeat the refused text.
      return Error::make(fmt::format("invalid host: use a trusted hostname such as {}", kDefaultWebHost));
    }
  }
  return h;
}

}  // namespace qv::config
