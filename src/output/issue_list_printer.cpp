/*
 * Turns a list of issues into text and writes it to a stream in one piece, either through a user
 * template or as aligned columns. The factory settles defaults and parses the template once, so a
 * bad template fails before anything prints. After that, print picks the template whenever one was
 * parsed and ignores the format.
 */
#include "output/issue_list_printer.h"

#include "core/strings.h"
#include "output/record_values.h"
#include "output/table.h"
#include "output/output_template.h"

namespace qv::output {
namespace {

constexpr size_t kMinSimpleStateWidth = 6;
constexpr size_t kSimpleTimeWidth = 16;

std::string numberText(const api::Issue& issue) { return "#" + issue.number; }

// The match is exact, so "Open" or any other state gets nullptr, meaning no paint.
Paint issueStatePaint(std::string_view state) {
  if (state == "open") return &ColorScheme::green;
  if (state == "closed") return &ColorScheme::red;
  return nullptr;
}

}  // namespace

Result<IssueListPrinter> newIssueListPrinter(std::string_view format, std::string_view timeFormat,
                                             std::string_view templateText, const ColorScheme* color) {
  IssueListPrinter p;
  p.opts_.format = format.empty() ? Format(kFormatSimple) : Format(format);
  p.opts_.timeFormat = timeFormat.empty() ? TimeFormat(kTimeAbsolute) : TimeFormat(timeFormat);
  p.opts_.templateText = std::string(templateText);
  if (color) p.opts_.color = *color;

  // A whitespace-only template counts as none. The time format is captured by value because p is
  // moved out on return, and a reference into it would dangle.
  if (!strings::isBlank(templateText)) {
    // The template shares the printer's clock, so setNow reaches it too.
    auto parsed = parseOutputTemplate(
        "issues", templateText, [tf = p.opts_.timeFormat] { return tf; }, [now = p.now_] { return (*now)(); });
    if (!parsed) return parsed.error();
    p.tmpl_ = std::move(*parsed);
  }
  return p;
}

std::string IssueListPrinter::stateLabel(std::string_view state, size_t width) const {
  return paddedCell(state, width, colorScheme(), issueStatePaint(state));
}

Status IssueListPrinter::print(OutStream& out, std::span<const api::Issue> issues) const {
  std::string text;
  if (tmpl_) {
    // The issues outlive this run, so the template can read them in place.
    Status st = tmpl_->execute(text, borrowedListValue(issues));
    // Written before the status is returned, so text produced ahead of a template failure still
    // appears.
    out.write(text);
    return st;
  }
  printLayout(text, issues);
  out.write(text);
  return {};
}

void IssueListPrinter::printLayout(std::string& out, std::span<const api::Issue> issues) const {
  // Every format name other than "table" gets the simple columns.
  const bool tableLayout = opts_.format == kFormatTable;
  // Read once, so all rows measure relative times from the same instant.
  const Timestamp now = opts_.timeFormat == kTimeRelative ? (*now_)() : Timestamp{};
  Table table = tableLayout
                    ? Table({{6}, {5}, {7}}, colorScheme())
                    : Table({{0, " "}, {kMinSimpleStateWidth, " "}, {kSimpleTimeWidth, " ", true}}, colorScheme());
  // Added before the loop, so an empty list still has its heading row.
  if (tableLayout) table.addRow({"NUMBER", "STATE", "UPDATED", "TITLE"});
  for (const api::Issue& issue : issues) {
    table.addRow({numberText(issue), {issue.state, issueStatePaint(issue.state)},
                  formatFlexibleTime(issue.updatedAt, opts_.timeFormat, now), issue.title});
  }
  table.write(out);
}

}  // namespace qv::output
