#pragma once
// The -f/--raw-field and -F/--field values of `qv api`: one JSON object whose
// keys keep the order they were first given in, sent as a query or a body.
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"
#include "core/json_text.h"
#include "core/result.h"

namespace qv {
class InStream;
}

namespace qv::cmd::api_command {

// The long name of -F; every other given value is a string as written.
inline constexpr std::string_view kTypedFieldFlag = "field";

// The fields, in the order given. A `key[]` field adds to an array under
// `key`; a later `key` replaces an earlier one in its place. -F reads true,
// false, null and integers that fit in 64 bits as JSON values, @path as the
// file's bytes and @- as standard input. Every malformed field is a usage
// error found before any file is read.
Result<Json> readFields(const std::vector<cli::GivenValue>& given, InStream& in);

// The fields as a query in their order: "key=value", one "key%5B%5D=value"
// per list entry, null as an empty value.
std::string fieldsQuery(const Json& fields);

}  // namespace qv::cmd::api_command
