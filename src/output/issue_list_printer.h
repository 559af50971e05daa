#pragma once
// The issue list in the simple or table layout, or through a user template.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/records/issue.h"
#include "core/result.h"
#include "output/format.h"
#include "output/template/template.h"
#include "output/time_format.h"
#include "term/color.h"
#include "term/iostreams.h"

namespace qv::output {

struct IssueListOptions {
  Format format;
  TimeFormat timeFormat;
  std::string templateText;
  std::optional<ColorScheme> color;  // absent: no colours
};

class IssueListPrinter {
 public:
  // With a template, runs it over the whole list and prints nothing else; its
  // execution error comes back after the output written so far. Otherwise
  // "table" prints the table layout and any other format the simple one.
  Status print(OutStream& out, std::span<const api::Issue> issues) const;

  // The state padded to `width` characters, green for "open" and red for
  // "closed" when colours are on (the padding inside the colour).
  std::string stateLabel(std::string_view state, size_t width) const;
  // The state in its colour, unpadded.
  std::string stateText(std::string_view state) const { return stateLabel(state, 0); }

  const IssueListOptions& options() const { return opts_; }
  bool hasTemplate() const { return tmpl_.has_value(); }
  // Replaces the clock behind relative times, for the layouts and `time` alike.
  void setNow(NowFunc now) { *now_ = std::move(now); }

 private:
  friend Result<IssueListPrinter> newIssueListPrinter(std::string_view, std::string_view, std::string_view,
                                                      const ColorScheme*);
  IssueListPrinter() = default;

  const ColorScheme* colorScheme() const { return opts_.color ? &*opts_.color : nullptr; }
  // "table" prints the table layout, any other format the simple one.
  void printLayout(std::string& out, std::span<const api::Issue> issues) const;

  IssueListOptions opts_;
  std::optional<tmpl::Template> tmpl_;
  std::shared_ptr<NowFunc> now_ = std::make_shared<NowFunc>(&Timestamp::now);
};

// An empty format means "simple", an empty time format "absolute". A template
// that is not blank is parsed as "issues" with upper, lower, trunc, json and
// time; a parse failure is "invalid template: ...". `color` may be null.
Result<IssueListPrinter> newIssueListPrinter(std::string_view format, std::string_view timeFormat,
                                             std::string_view templateText, const ColorScheme* color);

}  // namespace qv::output
