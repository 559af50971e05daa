#include "output/table.h"

#include <gtest/gtest.h>

#include "term/terminal_text.h"

#include <string>
#include <vector>

#include "term/color.h"

namespace qv::output {
namespace {

std::string written(const Table& t) {
  std::string out;
  t.write(out);
  return out;
}

TEST(Table, WidthsPaddingAndSeparators) {
  // Column 0 fits its texts, column 1 has a floor, column 2 is fixed whatever
  // its texts, and each column writes its own separator.
  Table t({{0, " "}, {6, "|"}, {3, "  ", true}});
  t.addRow({"#1", "open", "abcdef", "last cell is never padded"});
  t.addRow({"#123", "in_progress", "x", "y"});
  t.addRow({"#7", "short row"});  // its last cell neither pads nor widens column 1
  t.addRow({"", "", "", ""});
  EXPECT_EQ(t.width(0), 4u);
  EXPECT_EQ(t.width(1), 11u);
  EXPECT_EQ(t.width(2), 3u);
  EXPECT_EQ(written(t),
            "#1   open       |abcdef  last cell is never padded\n"
            "#123 in_progress|x    y\n"
            "#7   short row\n"
            "                |     \n");
  EXPECT_EQ(written(Table(std::vector<Column>{{4}})), "");
}

TEST(Table, WidthCountsBytesPaddingCountsCharacters) {
  // "fermé" is 6 bytes but 5 characters: the column is 6 wide and it gets one blank.
  Table t(std::vector<Column>{{0}});
  t.addRow({"fermé", "a"});
  t.addRow({"open", "b"});
  EXPECT_EQ(written(t), "fermé   a\nopen    b\n");
  EXPECT_EQ(paddedCell("fermé", 7), "fermé  ");
  EXPECT_EQ(paddedCell("toolong", 3), "toolong");
}

TEST(Table, PaintWrapsThePaddingWhenColoursAreOn) {
  const ColorScheme on(false), off(true);
  auto table = [](const ColorScheme* c) {
    Table t({{0}, {0, " ", true}}, c);
    t.addRow({{"ab", &ColorScheme::green}, {"x", &ColorScheme::bold}, {"end", &ColorScheme::red}});
    t.addRow({"abcd", "y", "z"});
    return written(t);
  };
  EXPECT_EQ(terminalText(table(&on)), "\x1b[32mab  \x1b[0m  \x1b[1mx\x1b[0m \x1b[31mend\x1b[0m\nabcd  y z\n");
  EXPECT_EQ(table(&off), "ab    x end\nabcd  y z\n");
  EXPECT_EQ(table(nullptr), table(&off));
  EXPECT_EQ(terminalText(paddedCell("ab", 4, &on, &ColorScheme::red)), "\x1b[31mab  \x1b[0m");
  EXPECT_EQ(paddedCell("ab", 4, &on), "ab  ");
}

}  // namespace
}  // namespace qv::output
