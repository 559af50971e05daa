#pragma once
// The repository list in the simple or table layout (no colours).
#include <span>
#include <string>
#include <string_view>

#include "api/records/repository.h"
#include "core/result.h"
#include "output/format.h"
#include "term/iostreams.h"

namespace qv::output {

class RepoListPrinter {
 public:
  // An empty format means "simple".
  explicit RepoListPrinter(std::string_view format);

  Status print(OutStream& out, std::span<const api::Repository> repos) const;

  // FullName, else Name, else "-".
  static std::string nameText(const api::Repository& repo);
  // "private" or "public".
  static std::string visibilityText(const api::Repository& repo);
  // Language, else "-".
  static std::string languageText(const api::Repository& repo);

 private:
  Format format_;
};

}  // namespace qv::output
