#pragma once
// The --template of every command: the template engine with the program's
// functions (upper, lower, trunc, json, time).
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "output/format.h"
#include "output/template/template.h"
#include "output/time_format.h"

namespace qv::output {

// Parses `text` as the template `name`; `time` formats a time in the format
// `timeFormat` gives when the template runs (relative times against `now`).
// A parse failure is "invalid template: ...".
Result<tmpl::Template> parseOutputTemplate(std::string name, std::string_view text,
                                           std::function<TimeFormat()> timeFormat, NowFunc now);

}  // namespace qv::output
