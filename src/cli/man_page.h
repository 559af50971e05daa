#pragma once
// Manual pages in man(7) form, made from the command tree, so they say what
// --help says: one page per command, named after its path (qv-pr-create.1).
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

class Command;

struct ManItem {
  std::string term;
  std::string text;
};

// A section of the root command's page that the tree cannot tell (exit
// status, environment, files): an introduction and a list of items.
struct ManSection {
  std::string title;
  std::string intro;
  std::vector<ManItem> items;
};

struct ManPageInfo {
  std::string date;    // YYYY-MM-DD, or empty
  std::string source;  // the footer, such as "qv 1.2.3"
  std::string manual;  // the header, such as "Quarvel CLI Manual"
  std::vector<ManSection> rootSections;
};

struct ManPage {
  std::string fileName;
  std::string text;
};

// The pages of `root` and of every command below it, hidden ones included,
// depth first. Each command gets its help flag first, as --help shows it.
std::vector<ManPage> manPages(Command& root, const ManPageInfo& info);

// `text` as one roff text line: backslashes and hyphens escaped, characters
// beyond ASCII as named code points, control characters dropped, and a
// leading dot or quote kept from reading as a request.
std::string roffLine(std::string_view text);

}  // namespace qv::cli
