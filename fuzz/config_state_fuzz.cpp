// Credential and configuration files: anything that parses must encode to a
// form that parses back to the same encoding, and accepted hosts stay bare.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/state.h"
#include "config/trusted_host.h"

using namespace qv::config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto auth = parseAuthState(text); auth.ok()) {
    std::string once = encodeAuthState(*auth);
    auto again = parseAuthState(once);
    if (!again.ok() || encodeAuthState(*again) != once) std::abort();
  }
  if (auto cfg = parseConfigState(text); cfg.ok()) {
    std::string once = encodeConfigState(*cfg);
    auto again = parseConfigState(once);
    if (!again.ok() || encodeConfigState(*again) != once) std::abort();
  }
  if (auto host = normalizeTrustedHost(text); host.ok()) {
    if (host->empty()) std::abort();
    for (char c : *host) {
      bool bare = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
      if (!bare) std::abort();
    }
  }
  return 0;
}
