#pragma once
// Inputs several commands read the same way: a body from a flag, a file or
// standard input, and the times of a detail view.
#include <string>
#include <string_view>

#include "api/records/flexible_time.h"
#include "core/result.h"

namespace qv {
class IOStreams;
}

namespace qv::cmdutil {

// --body or --body-file (a path, or "-" for standard input; file text trimmed).
// Both at once: "cannot use both --body and --body-file".
Result<std::string> resolveBody(IOStreams& io, const std::string& body, const std::string& bodyFile);

enum class ViewTimeFormat { Absolute, Relative };
// Trimmed and lower-cased; empty means absolute. A bad value is a usage error.
Result<ViewTimeFormat> parseViewTimeFormat(std::string_view value);
// "unknown", the absolute form, or the relative one that reads "in 3 hours"
// for a time ahead of `now`.
std::string formatViewTime(const api::FlexibleTime& t, ViewTimeFormat f, const api::FlexibleTime& now);

}  // namespace qv::cmdutil
