/*
 * Surrounds text with a colour sequence and a reset, both begun with ownEscape() rather than a
 * bare ESC, which the output filter would show as visible text.
 */
#include "term/color.h"

#include "term/iostreams.h"
#include "term/terminal_text.h"

namespace qv {

ColorScheme IOStreams::colorScheme() const { return ColorScheme(!colorEnabled()); }

std::string ColorScheme::wrap(std::string_view code, std::string_view s) const {
  if (noColor_) return std::string(s);
  const std::string_view esc = ownEscape();
  std::string out;
  // The 3 is the length of the closing "[0m".
  out.reserve(2 * esc.size() + code.size() + s.size() + 3);
  out.append(esc).append(code).append(s).append(esc).append("[0m");
  return out;
}

}  // namespace qv
