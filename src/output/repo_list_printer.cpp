/*
 * Lists repositories by filling a Table and writing the finished text once. A missing name or
 * language becomes a dash, while an empty description stays empty, so such a row ends in the
 * separator.
 */
#include "output/repo_list_printer.h"

#include "output/table.h"

namespace qv::output {

RepoListPrinter::RepoListPrinter(std::string_view format)
    : format_(format.empty() ? Format(kFormatSimple) : Format(format)) {}

std::string RepoListPrinter::nameText(const api::Repository& repo) {
  if (!repo.fullName.empty()) return repo.fullName;
  if (!repo.name.empty()) return repo.name;
  return "-";
}

std::string RepoListPrinter::visibilityText(const api::Repository& repo) {
  return repo.isPrivate ? "private" : "public";
}

std::string RepoListPrinter::languageText(const api::Repository& repo) {
  return repo.language.empty() ? "-" : repo.language;
}

Status RepoListPrinter::print(OutStream& out, std::span<const api::Repository> repos) const {
  const bool tableLayout = format_ == kFormatTable;
  // The simple layout pads nothing: every column is fixed at width 0.
  Table table = tableLayout ? Table({{4}, {10}, {8}}) : Table({{0, "  ", true}, {0, "  ", true}});
  // The column minimums 4, 10 and 8 equal the lengths of the first three headings; the description
  // ends its row and needs no column.
  if (tableLayout) table.addRow({"NAME", "VISIBILITY", "LANGUAGE", "DESCRIPTION"});
  for (const api::Repository& repo : repos) {
    if (tableLayout) table.addRow({nameText(repo), visibilityText(repo), languageText(repo), repo.description});
    else table.addRow({nameText(repo), visibilityText(repo), repo.description});
  }
  std::string text;
  table.write(text);
  out.write(text);
  return {};
}

}  // namespace qv::output
