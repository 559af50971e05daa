// Repository references: the parsers must never crash, and whatever they accept
// must be a safe owner/name pair that survives a round trip through gitURL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "git/repo.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool safeSegment(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos;
}

// A name may hold a sub-group ("sub/repo"); each of its pieces must be safe.
bool safeName(std::string_view name) {
  for (;;) {
    size_t i = name.find('/');
    if (!safeSegment(name.substr(0, i))) return false;
    if (i == std::string_view::npos) return true;
    name.remove_prefix(i + 1);
  }
}

void checkAccepted(const qv::Result<qv::git::Repo>& r) {
  if (!r.ok()) {
    check(!r.error().message().empty());
    return;
  }
  check(safeSegment(r->owner) && safeName(r->name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto any = qv::git::parseRepo(in);
  checkAccepted(any);
  auto http = qv::git::parseHTTPURL(in);
  checkAccepted(http);
  if (http.ok()) check(http->name.find('/') == std::string::npos);
  auto ssh = qv::git::parseSSHURL(in);
  checkAccepted(ssh);

  // An accepted scp address names the same repository when written back out.
  if (ssh.ok()) {
    auto back = qv::git::parseSSHURL(qv::git::gitURL(*ssh, "ssh"));
    check(back.ok() && *back == *ssh);
  }
  return 0;
}
