#pragma once
// The pull request list in the simple or table layout.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/records/pull_request.h"
#include "core/result.h"
#include "output/format.h"
#include "term/color.h"
#include "term/iostreams.h"

namespace qv::output {

class PRListPrinter {
 public:
  // An empty format means "simple"; `color` may be null.
  PRListPrinter(std::string_view format, const ColorScheme* color);

  Status print(OutStream& out, std::span<const api::PullRequest> prs) const;

  // "merged", "closed", "draft" or "open".
  static std::string stateText(const api::PullRequest& pr);
  // "draft", "merged", "requested", "closed" or "pending".
  static std::string reviewText(const api::PullRequest& pr);
  // The state text padded to `width`, then coloured by state when colours are on.
  std::string stateLabel(const api::PullRequest& pr, size_t width) const;

 private:
  const ColorScheme* colorScheme() const { return color_ ? &*color_ : nullptr; }

  Format format_;
  std::optional<ColorScheme> color_;
};

}  // namespace qv::output
