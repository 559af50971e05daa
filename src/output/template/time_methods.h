#pragma once
// The methods a template can call on a time value: {{.CreatedAt.Format "2006-01-02"}},
// {{.UpdatedAt.UTC.Year}} and the like, with the results and types that
// template writers know from elsewhere (Month and Weekday print by name).
#include <optional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "output/template/value.h"

namespace qv::tmpl {

// The number of arguments a time method takes; nullopt when there is no such method.
std::optional<size_t> timeMethodArity(std::string_view name);
// Calls method `name` of time value `t` with arguments whose count was checked.
Result<Value> callTimeMethod(const Value& t, std::string_view name, std::span<const Value> args);

// "January" .. "December" for 1..12, "Sunday" .. "Saturday" for 0..6; other
// numbers as %!Month(13) and %!Weekday(7).
std::string monthName(int64_t m);
std::string weekdayName(int64_t d);

}  // namespace qv::tmpl
