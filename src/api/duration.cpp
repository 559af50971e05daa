/*
 * Turns nanosecond counts into short text such as "1m30s" and back, and reads the time limit and
 * the debug switch from the environment. Formatting works on unsigned integers alone, while
 * parsing sums number-and-unit pairs in long double and converts the total once at the end. The
 * timeout setting is tried in the unit form first and then as plain seconds, so a bare "45" is
 * accepted there although the duration parser demands a unit.
 */
#include "api/duration.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace qv::api {
namespace {

// Writes v / 10^prec with its fraction, trailing zeros dropped.
std::string withFraction(uint64_t v, int prec) {
  uint64_t scale = 1;
  for (int i = 0; i < prec; ++i) scale *= 10;
  std::string out = std::to_string(v / scale);
  uint64_t frac = v % scale;
  if (frac != 0) {
    std::string digits = std::to_string(frac);
    // Puts back the leading zeros that to_string lost: 1005 with prec 3 leaves 5, padded to "005",
    // so the result reads "1.005" and not "1.5".
    digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  return out;
}

std::optional<int64_t> unitOf(std::string_view u) {
  if (u == "ns") return 1;
  // The micro prefix has two code points, the micro sign and the Greek letter mu; both are
  // accepted next to plain "us".
  if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs") return 1000;
  if (u == "ms") return 1000000;
  if (u == "s") return 1000000000;
  if (u == "m") return 60LL * 1000000000;
  if (u == "h") return 3600LL * 1000000000;
  return std::nullopt;
}

std::optional<int64_t> parseWholeNumber(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, so v never overflows; as v stays within the positive range,
    // negating it below is also in range.
    if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

}  // namespace

std::string formatDuration(Duration d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  // Negating in unsigned arithmetic gives the right magnitude even for the smallest int64_t, which
  // has no positive counterpart.
  uint64_t u = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  if (u < 1000000000ULL) {
    if (u < 1000) return sign + std::to_string(u) + "ns";
    if (u < 1000000) return sign + withFraction(u, 3) + "\xC2\xB5s";
    return sign + withFraction(u, 6) + "ms";
  }
  std::string secs = withFraction(u % 60000000000ULL, 9) + "s";
  uint64_t minutes = u / 60000000000ULL;
  if (minutes == 0) return sign + secs;
  std::string out = std::to_string(minutes % 60) + "m" + secs;
  // Minutes are kept even when zero, so 3600 s becomes "1h0m0s".
  if (minutes >= 60) out = std::to_string(minutes / 60) + "h" + out;
  return sign + out;
}

std::optional<Duration> parseDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration(0);
  if (s.empty()) return std::nullopt;
  long double total = 0;
  // Each pass consumes one number and its unit: "1m30s" adds 60e9, then 30e9. Units may repeat and
  // come in any order.
  while (!s.empty()) {
    size_t i = 0;
    uint64_t whole = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (whole > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
      digits = true;
      ++i;
    }
    long double frac = 0;
    if (i < s.size() && s[i] == '.') {
      ++i;
      long double scale = 0.1L;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        frac += scale * (s[i] - '0');
        scale /= 10;
        digits = true;
        ++i;
      }
    }
    if (!digits) return std::nullopt;
    size_t j = i;
    while (j < s.size() && !(s[j] >= '0' && s[j] <= '9') && s[j] != '.') ++j;
    auto unit = unitOf(s.substr(i, j - i));
    // A number without a unit yields an empty name here, so "30" is malformed.
    if (!unit) return std::nullopt;
    total += (static_cast<long double>(whole) + frac) * static_cast<long double>(*unit);
    if (total > static_cast<long double>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    s.remove_prefix(j);
  }
  // The cast drops what is left below one nanosecond: "1.5ns" gives 1.
  auto ns = static_cast<int64_t>(total);
  return Duration(neg ? -ns : ns);
}

Duration parseTimeoutFromEnvWithDefault(Duration fallback) {
  const char* raw = std::getenv("QV_TIMEOUT");
  if (!raw || !*raw) return fallback;
  std::string_view v(raw);
  if (auto d = parseDuration(v); d && d->count() > 0) return *d;
  if (auto secs = parseWholeNumber(v); secs && *secs > 0) {
    constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1000000000;
    // Capped so that the conversion to nanoseconds cannot overflow.
    return std::chrono::seconds(std::min(*secs, kMaxSeconds));
  }
  return fallback;
}

bool isDebugEnabled() {
  // Any non-empty value counts, even "0".
  for (const char* name : {"QV_DEBUG", "QV_API_DEBUG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace qv::api
