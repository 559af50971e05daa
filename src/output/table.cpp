/*
 * Collects rows first and lays them out at the end, because a column's width can depend on every
 * row. write settles all widths once, then pads, paints and joins the cells.
 */
#include "output/table.h"

#include <algorithm>

#include "core/utf8.h"
#include "term/color.h"

namespace qv::output {

std::string paddedCell(std::string_view s, size_t width, const ColorScheme* color, Paint paint) {
  std::string out(s);
  const size_t chars = utf8::length(s);
  if (chars < width) out.append(width - chars, ' ');
  if (color && paint) return (color->*paint)(out);
  return out;
}

Table::Table(std::vector<Column> columns, const ColorScheme* color) : columns_(std::move(columns)), color_(color) {}

void Table::addRow(std::vector<Cell> cells) { rows_.push_back(std::move(cells)); }

size_t Table::width(size_t column) const {
  const Column& c = columns_.at(column);
  if (c.fixed) return c.minWidth;
  size_t w = c.minWidth;
  for (const auto& row : rows_) {
    // The size is in bytes: a lone "é" gives width 2, and paddedCell then adds one blank to its
    // single character.
    if (column + 1 < row.size()) w = std::max(w, row[column].text.size());
  }
  return w;
}

void Table::write(std::string& out) const {
  std::vector<size_t> widths(columns_.size());
  for (size_t i = 0; i < widths.size(); ++i) widths[i] = width(i);
  for (const auto& row : rows_) {
    for (size_t i = 0; i < row.size(); ++i) {
      const bool last = i + 1 == row.size();
      // at() throws if a row has a non-final cell beyond the last column, before columns_[i] is
      // indexed unchecked.
      out += paddedCell(row[i].text, last ? 0 : widths.at(i), color_, row[i].paint);
      if (!last) out += columns_[i].separator;
    }
    out += '\n';
  }
}

}  // namespace qv::output
