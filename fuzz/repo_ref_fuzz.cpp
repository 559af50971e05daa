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

bool safeSegment(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

void checkAccepted(const qv::Result<qv::git::Repo>& r) {
  if (!r.ok()) {
    check(!r.error().message().empty());
    return;
  }
  check(safeSegment(r->owner) && safeSegment(r->name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto any = qv::git::parseRepo(in);
  checkAccepted(any);
  checkAccepted(qv::git::parseHTTPURL(in));
  auto ssh = qv::git::parseSSHURL(in);
  checkAccepted(ssh);

  // An accepted scp address names the same repository when written back out.
  if (ssh.ok()) {
    auto back = qv::git::parseSSHURL(ssh->gitURL("ssh"));
    check(back.ok() && *back == *ssh);
  }
  return 0;
}
