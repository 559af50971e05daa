#pragma once
// The times of a detail view (issue, pull request): absolute, or relative with
// times ahead of now reading "in 3 hours".
#include <string>
#include <string_view>

#include "api/records/flexible_time.h"
#include "core/result.h"

namespace qv::output {

enum class ViewTimeFormat { Absolute, Relative };
// Trimmed and lower-cased; empty means absolute. A bad value is a usage error.
Result<ViewTimeFormat> parseViewTimeFormat(std::string_view value);
// "unknown", the absolute form, or the relative one.
std::string formatViewTime(const api::FlexibleTime& t, ViewTimeFormat f, const api::FlexibleTime& now);

}  // namespace qv::output
