#include "term/color.h"

#include "term/iostreams.h"

namespace qv {

ColorScheme IOStreams::colorScheme() const { return ColorScheme(!colorEnabled()); }

std::string ColorScheme::wrap(std::string_view code, std::string_view s) const {
  if (noColor_) return std::string(s);
  std::string out;
  out.reserve(code.size() + s.size() + 4);
  out.append(code).append(s).append("\x1b[0m");
  return out;
}

}  // namespace qv
