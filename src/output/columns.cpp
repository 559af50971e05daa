/*
 * Pads text to a character count; text already that wide is appended uncut.
 */
#include "output/columns.h"

#include "core/utf8.h"

namespace qv::output {

void appendPadded(std::string& out, std::string_view s, size_t width) {
  out.append(s);
  size_t chars = utf8::length(s);
  if (chars < width) out.append(width - chars, ' ');
}

}  // namespace qv::output
