#pragma once
// JSON text in the program's one output shape: two-space indentation, HTML-safe
// escaping of <, > and &, members in the order they were inserted.
#include <nlohmann/json.hpp>
#include <string>

namespace qv {

using Json = nlohmann::ordered_json;

// Indented form followed by exactly one newline.
std::string jsonIndented(const Json& value);
// Compact form without a trailing newline (used inside templates and bodies).
std::string jsonCompact(const Json& value, bool htmlSafe = true);
// A copy whose objects, at every depth, have their keys in ascending byte
// order: how free-form values (dictionaries) are written, whatever order they
// arrived in.
Json sortedKeys(const Json& value);
// Appends a JSON string literal for `s` (invalid UTF-8 becomes U+FFFD; control
// characters, C1 included, are escaped).
void appendJsonString(std::string& out, std::string_view s, bool htmlSafe = true);
// Whether appendJsonString would copy `s` as it is, between quotes.
bool copiesAsIs(std::string_view s, bool htmlSafe = true);
// Appends a number as the indented and compact forms write it (a float that
// is whole loses its ".0").
void appendJsonNumber(std::string& out, const Json& number);

}  // namespace qv
