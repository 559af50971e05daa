#pragma once
// Colours for human-readable output; every operation returns the text unchanged
// when colour is off. The sequences begin with the process's own escape
// (term/terminal_text.h), which the output streams turn into ESC: they are the
// only escape sequences that reach the terminal.
#include <string>
#include <string_view>

namespace qv {

class ColorScheme {
 public:
  explicit ColorScheme(bool noColor) : noColor_(noColor) {}

  bool enabled() const { return !noColor_; }
  std::string bold(std::string_view s) const { return wrap("[1m", s); }
  std::string red(std::string_view s) const { return wrap("[31m", s); }
  std::string green(std::string_view s) const { return wrap("[32m", s); }
  std::string yellow(std::string_view s) const { return wrap("[33m", s); }
  std::string blue(std::string_view s) const { return wrap("[34m", s); }
  std::string magenta(std::string_view s) const { return wrap("[35m", s); }
  std::string cyan(std::string_view s) const { return wrap("[36m", s); }
  std::string gray(std::string_view s) const { return wrap("[90m", s); }
  std::string successIcon() const { return green("\xE2\x9C\x93"); }  // ✓
  std::string failureIcon() const { return red("\xE2\x9C\x97"); }    // ✗
  std::string warningIcon() const { return yellow("!"); }

 private:
  // `code` is the sequence after ESC.
  std::string wrap(std::string_view code, std::string_view s) const;
  bool noColor_;
};

}  // namespace qv
