#include "output/pr_list_printer.h"

#include <fmt/format.h>

#include "output/columns.h"

namespace qv::output {
namespace {

std::string numberText(const api::PullRequest& pr) { return fmt::format("#{}", pr.number); }

std::string authorText(const api::PullRequest& pr) {
  if (!pr.user || pr.user->login.empty()) return "-";
  return pr.user->login;
}

}  // namespace

PRListPrinter::PRListPrinter(std::string_view format, const ColorScheme* color)
    : format_(format.empty() ? Format(kFormatSimple) : Format(format)) {
  if (color) color_ = *color;
}

std::string PRListPrinter::stateText(const api::PullRequest& pr) {
  if (pr.merged || pr.state == "merged") return "merged";
  if (pr.state == "closed") return "closed";
  if (pr.draft) return "draft";
  return "open";
}

std::string PRListPrinter::reviewText(const api::PullRequest& pr) {
  if (pr.draft) return "draft";
  if (pr.merged || pr.state == "merged") return "merged";
  if (!pr.reviewers.empty()) return "requested";
  if (pr.state == "closed") return "closed";
  return "pending";
}

std::string PRListPrinter::stateLabel(const api::PullRequest& pr, size_t width) const {
  const std::string state = stateText(pr);
  std::string padded;
  appendPadded(padded, state, width);
  if (!color_ || !color_->enabled()) return padded;
  if (state == "draft") return color_->gray(padded);
  if (state == "closed") return color_->red(padded);
  if (state == "merged") return color_->magenta(padded);
  return color_->green(padded);
}

Status PRListPrinter::print(OutStream& out, std::span<const api::PullRequest> prs) const {
  std::string text;
  const size_t numberMin = format_ == kFormatTable ? 6 : 0;
  const size_t stateMin = format_ == kFormatTable ? 5 : 6;
  const size_t numberWidth = columnWidth(prs, numberMin, numberText);
  const size_t stateWidth = columnWidth(prs, stateMin, stateText);

  if (format_ != kFormatTable) {
    for (const api::PullRequest& pr : prs) {
      appendPadded(text, numberText(pr), numberWidth);
      text += ' ';
      text += stateLabel(pr, stateWidth);
      text += ' ';
      text += pr.title;
      text += '\n';
    }
    out.write(text);
    return {};
  }

  const size_t authorWidth = columnWidth(prs, 6, authorText);
  const size_t reviewWidth = columnWidth(prs, 6, reviewText);
  auto row = [&](std::string_view number, std::string_view state, std::string_view author, std::string_view review,
                 std::string_view title) {
    appendPadded(text, number, numberWidth);
    text += "  ";
    appendPadded(text, state, stateWidth);
    text += "  ";
    appendPadded(text, author, authorWidth);
    text += "  ";
    appendPadded(text, review, reviewWidth);
    text += "  ";
    text += title;
    text += '\n';
  };
  row("NUMBER", "STATE", "AUTHOR", "REVIEW", "TITLE");
  for (const api::PullRequest& pr : prs) {
    row(numberText(pr), stateLabel(pr, stateWidth), authorText(pr), reviewText(pr), pr.title);
  }
  out.write(text);
  return {};
}

}  // namespace qv::output
