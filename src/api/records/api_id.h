#pragma once
// Identifiers arrive as numbers or strings depending on the endpoint; this is
// how every command prints one.
#include <string>

#include "core/json_text.h"

namespace qv::api {

// Integers in decimal with all their digits; a floating-point number cut toward
// zero and written in plain digits (1.0e10 -> "10000000000"); text unchanged;
// null (absent) as empty text; other kinds in a general text form.
std::string formatApiId(const Json& id);

}  // namespace qv::api
