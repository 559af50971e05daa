/*
 * Turns an identifier held as JSON into the text shown for it. formatApiId settles strings,
 * integers and finite floats itself and hands the other kinds to general, which calls itself for
 * the entries of arrays and objects and uses generalFloat for floats. The two treat null
 * differently: a null identifier gives empty text, while a null inside an array gives "<nil>".
 */
#include "api/records/api_id.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::api {
namespace {

// Shortest round-trip digits, switching to exponent form for very large or
// small magnitudes ("1e+21", "1e-05").
std::string generalFloat(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // Zero must leave here: its magnitude is below 1e-4, so the branch below would print it as
  // "0e+00". Negative zero also gives "0".
  if (d == 0) return "0";
  const double mag = std::fabs(d);
  if (mag >= 1e21 || mag < 1e-4) {
    std::string s = fmt::format("{:e}", d);
    // Shortest mantissa: trim zeros fmt's fixed six digits leave behind.
    auto e = s.find('e');
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    if (mant.find('.') != std::string::npos) {
      while (mant.back() == '0') mant.pop_back();
      if (mant.back() == '.') mant.pop_back();
    }
    // The exponent part starts with its sign: 1e21 formats as "1.000000e+21", splits into
    // "1.000000" and "+21", and comes out as "1e+21".
    const char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    return mant + "e" + sign + digits;
  }
  return fmt::format("{}", d);
}

std::string general(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "<nil>";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return fmt::format("{}", v.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("{}", v.get<uint64_t>());
    case Json::value_t::number_float: {
      std::string s = generalFloat(v.get<double>());
      if (s.ends_with(".0")) s.resize(s.size() - 2);
      return s;
    }
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ' ';
        first = false;
        out += general(e);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      // Keys sorted, as maps print.
      std::vector<std::pair<std::string, const Json*>> entries;
      // Pointers into v spare copying the values; {"b":1,"a":[true,null]} prints as "map[a:[true
      // <nil>] b:1]".
      for (auto it = v.begin(); it != v.end(); ++it) entries.emplace_back(it.key(), &it.value());
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, e] : entries) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + general(*e);
      }
      return out + "]";
    }
    default: return v.dump();
  }
}

}  // namespace

std::string formatApiId(const Json& id) {
  switch (id.type()) {
    case Json::value_t::null: return {};
    case Json::value_t::string: return id.get<std::string>();
    case Json::value_t::number_integer: return fmt::format("{}", id.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("{}", id.get<uint64_t>());
    case Json::value_t::number_float: {
      const double d = id.get<double>();
      // Infinities and NaN have no integer part to print, so they go out as "+Inf", "-Inf" or
      // "NaN".
      if (!std::isfinite(d)) return general(id);
      // Every finite double's integer part has an exact decimal form.
      std::string s = fmt::format("{:.0f}", std::trunc(d));
      // Cutting -0.5 toward zero leaves negative zero, which prints as "-0".
      return s == "-0" ? "0" : s;
    }
    default: return general(id);
  }
}

}  // namespace qv::api
