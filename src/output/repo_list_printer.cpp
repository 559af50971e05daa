#include "output/repo_list_printer.h"

#include "output/columns.h"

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
  std::string text;
  if (format_ != kFormatTable) {
    for (const api::Repository& repo : repos) {
      text += nameText(repo);
      text += "  ";
      text += visibilityText(repo);
      text += "  ";
      text += repo.description;
      text += '\n';
    }
    out.write(text);
    return {};
  }

  const size_t nameWidth = columnWidth(repos, 4, nameText);
  const size_t visibilityWidth = columnWidth(repos, 10, visibilityText);
  const size_t languageWidth = columnWidth(repos, 8, languageText);
  auto row = [&](std::string_view name, std::string_view visibility, std::string_view language,
                 std::string_view description) {
    appendPadded(text, name, nameWidth);
    text += "  ";
    appendPadded(text, visibility, visibilityWidth);
    text += "  ";
    appendPadded(text, language, languageWidth);
    text += "  ";
    text += description;
    text += '\n';
  };
  row("NAME", "VISIBILITY", "LANGUAGE", "DESCRIPTION");
  for (const api::Repository& repo : repos) {
    row(nameText(repo), visibilityText(repo), languageText(repo), repo.description);
  }
  out.write(text);
  return {};
}

}  // namespace qv::output
