#pragma once
// Aligned text columns for the list printers. Widths are measured in bytes
// while padding counts characters, so a column holding non-ASCII text comes
// out narrower than its ASCII neighbours; that is the layout users expect.
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class ColorScheme;
}

namespace qv::output {

// One of ColorScheme's colours.
using Paint = std::string (ColorScheme::*)(std::string_view) const;

// `s` followed by blanks up to `width` characters, then in `paint` when both
// a scheme and a paint are given (so the padding sits inside the colour).
std::string paddedCell(std::string_view s, size_t width, const ColorScheme* color = nullptr,
                       Paint paint = nullptr);

struct Column {
  size_t minWidth = 0;
  // Written after the cell, unless the cell ends its row.
  std::string_view separator = "  ";
  // Exactly minWidth wide, however long the texts (0: never padded).
  bool fixed = false;
};

struct Cell {
  Cell(std::string t, Paint p = nullptr) : text(std::move(t)), paint(p) {}
  Cell(std::string_view t, Paint p = nullptr) : text(t), paint(p) {}
  Cell(const char* t, Paint p = nullptr) : text(t), paint(p) {}

  std::string text;
  Paint paint;
};

class Table {
 public:
  // `color` may be null: no cell is painted then.
  explicit Table(std::vector<Column> columns, const ColorScheme* color = nullptr);

  // A row may hold fewer cells than there are columns; its last cell is never
  // padded and does not widen its column.
  void addRow(std::vector<Cell> cells);
  // Width of a column: its minimum, widened to the longest padded text unless fixed.
  size_t width(size_t column) const;
  // Appends every row, each ending in a newline.
  void write(std::string& out) const;

 private:
  std::vector<Column> columns_;
  const ColorScheme* color_;
  std::vector<std::vector<Cell>> rows_;
};

}  // namespace qv::output
