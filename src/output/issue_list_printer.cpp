#include "output/issue_list_printer.h"

#include <vector>

#include "core/strings.h"
#include "output/columns.h"
#include "output/record_values.h"
#include "output/template/program_funcs.h"

namespace qv::output {
namespace {

constexpr size_t kMinSimpleStateWidth = 6;
constexpr size_t kSimpleTimeWidth = 16;

std::string numberText(const api::Issue& issue) { return "#" + issue.number; }

}  // namespace

Result<IssueListPrinter> newIssueListPrinter(std::string_view format, std::string_view timeFormat,
                                             std::string_view templateText, const ColorScheme* color) {
  IssueListPrinter p;
  p.opts_.format = format.empty() ? Format(kFormatSimple) : Format(format);
  p.opts_.timeFormat = timeFormat.empty() ? TimeFormat(kTimeAbsolute) : TimeFormat(timeFormat);
  p.opts_.templateText = std::string(templateText);
  if (color) p.opts_.color = *color;

  if (!strings::isBlank(templateText)) {
    // The formatter shares the printer's clock, so setNow reaches templates too.
    tmpl::TimeFormatter formatter = [now = p.now_, tf = p.opts_.timeFormat](const Timestamp& t) {
      if (t.isZero) return std::string("unknown");
      return output::formatTime(t, tf, tf == kTimeRelative ? (*now)() : Timestamp{});
    };
    auto parsed = tmpl::Template::parse("issues", templateText, tmpl::programFuncs(std::move(formatter)));
    if (!parsed) return Error::wrap("invalid template", parsed.error());
    p.tmpl_ = std::move(*parsed);
  }
  return p;
}

std::string IssueListPrinter::stateLabel(std::string_view state, size_t width) const {
  std::string padded;
  appendPadded(padded, state, width);
  if (!opts_.color || !opts_.color->enabled()) return padded;
  if (state == "open") return opts_.color->green(padded);
  if (state == "closed") return opts_.color->red(padded);
  return padded;
}

Status IssueListPrinter::print(OutStream& out, std::span<const api::Issue> issues) const {
  std::string text;
  if (tmpl_) {
    // The issues outlive this run, so the template can read them in place.
    Status st = tmpl_->execute(text, borrowedListValue(issues));
    out.write(text);
    return st;
  }
  if (opts_.format == kFormatTable) printTable(text, issues);
  else printSimple(text, issues);
  out.write(text);
  return {};
}

void IssueListPrinter::printSimple(std::string& out, std::span<const api::Issue> issues) const {
  const Timestamp now = opts_.timeFormat == kTimeRelative ? (*now_)() : Timestamp{};
  const size_t numberWidth = columnWidth(issues, 0, [](const api::Issue& i) { return numberText(i); });
  const size_t stateWidth =
      columnWidth(issues, kMinSimpleStateWidth, [](const api::Issue& i) -> const std::string& { return i.state; });
  for (const api::Issue& issue : issues) {
    appendPadded(out, numberText(issue), numberWidth);
    out += ' ';
    out += stateLabel(issue.state, stateWidth);
    out += ' ';
    appendPadded(out, formatFlexibleTime(issue.updatedAt, opts_.timeFormat, now), kSimpleTimeWidth);
    out += ' ';
    out += issue.title;
    out += '\n';
  }
}

void IssueListPrinter::printTable(std::string& out, std::span<const api::Issue> issues) const {
  const Timestamp now = opts_.timeFormat == kTimeRelative ? (*now_)() : Timestamp{};
  std::vector<std::string> updated;
  updated.reserve(issues.size());
  for (const api::Issue& issue : issues) updated.push_back(formatFlexibleTime(issue.updatedAt, opts_.timeFormat, now));

  const size_t numberWidth = columnWidth(issues, 6, [](const api::Issue& i) { return numberText(i); });
  const size_t stateWidth = columnWidth(issues, 5, [](const api::Issue& i) -> const std::string& { return i.state; });
  const size_t updatedWidth = columnWidth(updated, 7, [](const std::string& s) -> const std::string& { return s; });

  auto row = [&](std::string_view number, const std::string& state, std::string_view when, std::string_view title) {
    appendPadded(out, number, numberWidth);
    out += "  ";
    appendPadded(out, state, stateWidth);
    out += "  ";
    appendPadded(out, when, updatedWidth);
    out += "  ";
    out += title;
    out += '\n';
  };
  row("NUMBER", "STATE", "UPDATED", "TITLE");
  for (size_t i = 0; i < issues.size(); ++i) {
    row(numberText(issues[i]), stateLabel(issues[i].state, stateWidth), updated[i], issues[i].title);
  }
}

}  // namespace qv::output
