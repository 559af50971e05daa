#pragma once
// Colours for human-readable output; every operation returns the text unchanged
// when colour is off.
#include <string>
#include <string_view>

namespace qv {

class ColorScheme {
 public:
  explicit ColorScheme(bool noColor) : noColor_(noColor) {}

  bool enabled() const { return !noColor_; }
  std::string bold(std::string_view s) const { return wrap("\x1b[1m", s); }
  std::string red(std::string_view s) const { return wrap("\x1b[31m", s); }
  std::string green(std::string_view s) const { return wrap("\x1b[32m", s); }
  std::string yellow(std::string_view s) const { return wrap("\x1b[33m", s); }
  std::string blue(std::string_view s) const { return wrap("\x1b[34m", s); }
  std::string magenta(std::string_view s) const { return wrap("\x1b[35m", s); }
  std::string cyan(std::string_view s) const { return wrap("\x1b[36m", s); }
  std::string gray(std::string_view s) const { return wrap("\x1b[90m", s); }
  std::string successIcon() const { return green("\xE2\x9C\x93"); }  // ✓
  std::string failureIcon() const { return red("\xE2\x9C\x97"); }    // ✗
  std::string warningIcon() const { return yellow("!"); }

 private:
  std::string wrap(std::string_view code, std::string_view s) const;
  bool noColor_;
};

}  // namespace qv
