#pragma once
// A new directory in the system's temporary directory, removed with all it
// holds when the object goes (links inside are removed, never followed).
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv {

class ScopedTempDir {
 public:
  // TMPDIR (else /tmp)/<prefix>XXXXXX; failures: "failed to create temporary directory: ...".
  static Result<ScopedTempDir> make(std::string_view prefix);
  ScopedTempDir(ScopedTempDir&& o) noexcept;
  ScopedTempDir& operator=(ScopedTempDir&&) = delete;
  ~ScopedTempDir();
  const std::string& path() const { return path_; }

 private:
  explicit ScopedTempDir(std::string p) : path_(std::move(p)) {}
  std::string path_;
};

}  // namespace qv
