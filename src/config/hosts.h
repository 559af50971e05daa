#pragma once
// The service's own hosts, used whenever no other host is configured.
#include <string_view>

namespace qv::config {

inline constexpr std::string_view kDefaultWebHost = "quarvel.com";
inline constexpr std::string_view kDefaultApiHost = "api.quarvel.com";

}  // namespace qv::config
