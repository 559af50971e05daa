/*
 * Prints pull requests by collecting rows in a Table and writing the finished text once. The state
 * word is derived from several fields and the colour is picked from that word, so the two cannot
 * disagree.
 */
#include "output/pr_list_printer.h"

#include <fmt/format.h>

#include "output/table.h"

namespace qv::output {
namespace {

std::string numberText(const api::PullRequest& pr) { return fmt::format("#{}", pr.number); }

std::string authorText(const api::PullRequest& pr) {
  if (!pr.user || pr.user->login.empty()) return "-";
  return pr.user->login;
}

Paint prStatePaint(std::string_view state) {
  if (state == "draft") return &ColorScheme::gray;
  if (state == "closed") return &ColorScheme::red;
  if (state == "merged") return &ColorScheme::magenta;
  // Among stateText's words only "open" reaches this line.
  return &ColorScheme::green;
}

}  // namespace

PRListPrinter::PRListPrinter(std::string_view format, const ColorScheme* color)
    : format_(format.empty() ? Format(kFormatSimple) : Format(format)) {
  if (color) color_ = *color;
}

// The order decides when several conditions hold: merged beats closed, and closed beats draft, so
// a closed draft shows "closed".
std::string PRListPrinter::stateText(const api::PullRequest& pr) {
  if (pr.merged || pr.state == "merged") return "merged";
  if (pr.state == "closed") return "closed";
  if (pr.draft) return "draft";
  return "open";
}

// Draft is tested first here, unlike in stateText, so a merged request still flagged as draft
// reads "merged" as its state and "draft" as its review. Reviewers come before the closed test, so
// a closed request that has some reads "requested".
std::string PRListPrinter::reviewText(const api::PullRequest& pr) {
  if (pr.draft) return "draft";
  if (pr.merged || pr.state == "merged") return "merged";
  if (!pr.reviewers.empty()) return "requested";
  if (pr.state == "closed") return "closed";
  return "pending";
}

std::string PRListPrinter::stateLabel(const api::PullRequest& pr, size_t width) const {
  const std::string state = stateText(pr);
  return paddedCell(state, width, colorScheme(), prStatePaint(state));
}

Status PRListPrinter::print(OutStream& out, std::span<const api::PullRequest> prs) const {
  const bool tableLayout = format_ == kFormatTable;
  Table table = tableLayout ? Table({{6}, {5}, {6}, {6}}, colorScheme()) : Table({{0, " "}, {6, " "}}, colorScheme());
  if (tableLayout) table.addRow({"NUMBER", "STATE", "AUTHOR", "REVIEW", "TITLE"});
  for (const api::PullRequest& pr : prs) {
    std::string state = stateText(pr);
    // The paint must be chosen before the state is moved into its cell, since the string's content
    // is unspecified afterwards.
    Paint paint = prStatePaint(state);
    if (tableLayout) table.addRow({numberText(pr), {std::move(state), paint}, authorText(pr), reviewText(pr), pr.title});
    else table.addRow({numberText(pr), {std::move(state), paint}, pr.title});
  }
  std::string text;
  table.write(text);
  out.write(text);
  return {};
}

}  // namespace qv::output
