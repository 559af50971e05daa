#pragma once
// The service's default hosts.
#include <string_view>

namespace qv::api {

inline constexpr std::string_view kDefaultWebHost = "quarvel.com";
inline constexpr std::string_view kDefaultApiHost = "api.quarvel.com";

}  // namespace qv::api
