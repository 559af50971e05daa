#pragma once
// Durations as people write them ("1m30s", "500ms") and the environment
// settings of the HTTP layer.
#include <optional>
#include <string>
#include <string_view>

#include "api/clock.h"

namespace qv::api {

// Short unit form: "1s", "1.5s", "500ms", "1m0s", "2h0m0s".
std::string formatDuration(Duration d);
// A signed sequence of decimal numbers with units ns, us (or µs), ms, s, m, h,
// such as "1m30s" or "-1.5h". A lone "0" is zero. Nullopt when malformed.
std::optional<Duration> parseDuration(std::string_view text);
// QV_TIMEOUT as a duration with units, else as whole seconds; used when above
// zero, otherwise `fallback`.
Duration parseTimeoutFromEnvWithDefault(Duration fallback);
// QV_DEBUG or QV_API_DEBUG is non-empty.
bool isDebugEnabled();

}  // namespace qv::api
