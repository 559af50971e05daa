#include "config/trusted_host.h"

#include <fmt/format.h>

#include "config/hosts.h"
#include "core/utf8.h"

namespace qv::config {
namespace {

bool isSpace(char32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t begin = s.size();
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = utf8::decode(s.substr(i));
    if (!isSpace(cp)) {
      if (begin == s.size()) begin = i;
      end = i + len;
    }
    i += len;
  }
  if (begin == s.size()) return {};
  return s.substr(begin, end - begin);
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Result<std::string> normalizeTrustedHost(std::string_view host) {
  std::string h = asciiLower(trimSpace(host));
  if (h.empty()) return std::string(kDefaultWebHost);
  // The character rule alone refuses "://", '/', '\\', '@' and ':' as well.
  for (char c : h) {
    if (!isHostChar(c)) {
      return Error::make(fmt::format("invalid host: use a trusted hostname such as {}", kDefaultWebHost));
    }
  }
  return h;
}

}  // namespace qv::config
