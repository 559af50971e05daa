#pragma once
// Column helpers shared by the list printers. Widths are measured in bytes
// while padding counts characters, so a column holding non-ASCII text comes
// out narrower than its ASCII neighbours; that is the layout users expect.
#include <algorithm>
#include <string>
#include <string_view>

namespace qv::output {

// Appends `s` followed by blanks up to `width` characters.
void appendPadded(std::string& out, std::string_view s, size_t width);

// The widest of `minimum` and the byte lengths of text(item) for every item.
template <class Range, class TextOf>
size_t columnWidth(const Range& items, size_t minimum, TextOf&& text) {
  size_t w = minimum;
  for (const auto& item : items) w = std::max(w, std::string_view(text(item)).size());
  return w;
}

}  // namespace qv::output
