#pragma once
// The functions list templates get on top of the built-ins: upper, lower,
// trunc, json, and time (whose formatting the caller supplies).
#include <functional>
#include <string>
#include <string_view>

#include "core/timestamp.h"
#include "output/template/template.h"

namespace qv::tmpl {

// Formats a time value for the `time` function (absolute or relative, as the caller decides).
using TimeFormatter = std::function<std::string(const Timestamp&)>;

// upper, lower, trunc and json.
FuncMap programFuncs();
// The `time` function: times through `formatter`, anything else in its general text form.
Func timeFunc(TimeFormatter formatter);
// programFuncs() plus `time`.
FuncMap programFuncs(TimeFormatter formatter);

// Unicode upper and lower case (simple one-to-one mappings).
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);
// At most n bytes: unchanged when n < 1 or n >= size; otherwise, for n > 3, the
// first n-3 bytes and "..."; else the first n bytes. Cuts never split a character.
std::string truncate(std::string_view s, int64_t n);

}  // namespace qv::tmpl
