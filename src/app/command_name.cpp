/*
 * Chooses between the two accepted command names; an environment value that is neither of them is
 * passed over, not reported.
 */
#include "app/command_name.h"

#include "core/strings.h"

namespace qv {

std::string normalizedCommandName(std::string_view raw) {
  std::string s = strings::toLower(strings::trimSpace(raw));
  return (s == "qv" || s == "quarvel") ? s : std::string();
}

std::string resolveCommandName(const char* envValue, std::string_view argv0) {
  if (envValue) {
    if (std::string n = normalizedCommandName(envValue); !n.empty()) return n;
  }
  // "/opt/Quarvel.bin" is cut to "Quarvel.bin", then "Quarvel", and matches as "quarvel".
  size_t slash = argv0.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  if (std::string n = normalizedCommandName(base); !n.empty()) return n;
  return "qv";
}

}  // namespace qv
