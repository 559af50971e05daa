/*
 * Turns the given key=value texts into one JSON object, and that object into a query string.
 * readFields works in two passes: parseFieldArgs checks the form of every field, then the values
 * are converted, which is when files and standard input are read. fieldsQuery relies on the shape
 * this yields: scalars, or arrays of scalars.
 */
#include "cmd/api/fields.h"

#include <fmt/format.h>

#include <climits>
#include <map>

#include "api/url.h"
#include "term/iostreams.h"
#include "text/user_text.h"

namespace qv::cmd::api_command {
namespace {

struct ParsedField {
  std::string key;
  bool list = false;
  bool typed = false;
  std::string value;
};

Error fieldFormatError() { return Error::cli(ExitCode::Usage, "field must be in 'key=value' format"); }

// Cuts at the first "=", so the value may contain more of them: "q=a=b" has the value "a=b".
Result<ParsedField> splitField(const cli::GivenValue& given) {
  size_t eq = given.value.find('=');
  if (eq == std::string::npos) return fieldFormatError();
  ParsedField f;
  f.key = given.value.substr(0, eq);
  f.list = f.key.ends_with("[]");
  if (f.list) f.key.resize(f.key.size() - 2);
  // Tested after "[]" is removed, so "[]=x" is refused as well as "=x".
  if (f.key.empty()) return fieldFormatError();
  f.typed = given.flag == kTypedFieldFlag;
  f.value = given.value.substr(eq + 1);
  return f;
}

Result<std::vector<ParsedField>> parseFieldArgs(const std::vector<cli::GivenValue>& given) {
  std::vector<ParsedField> fields;
  std::map<std::string, bool> listKeys;  // whether each key came with []
  bool stdinTaken = false;
  for (const auto& g : given) {
    auto f = splitField(g);
    if (!f) return f.error();
    fields.push_back(std::move(*f));
    const ParsedField& field = fields.back();
    auto [it, fresh] = listKeys.emplace(field.key, field.list);
    // emplace keeps the first entry, so each later use is compared with it: "a=1" then "a[]=2" is
    // an error. readFields depends on this when it appends to an array.
    if (!fresh && it->second != field.list)
      return Error::cli(ExitCode::Usage, fmt::format("field \"{0}\" is used both as {0} and as {0}[]", field.key));
    if (field.typed && field.value == "@-") {
      // Standard input can be read to its end only once. A raw "-f a=@-" doesn't count, being
      // literal text.
      if (stdinTaken) return Error::cli(ExitCode::Usage, "only one field can read standard input (@-)");
      stdinTaken = true;
    }
  }
  return fields;
}

Result<Json> typedValue(const std::string& text, InStream& in) {
  if (text == "true") return Json(true);
  if (text == "false") return Json(false);
  if (text == "null") return Json(nullptr);
  // Must come before the general "@" test, which would look for a file named "-".
  if (text == "@-") {
    std::string data;
    if (!in.readAll(data)) return Error::make("failed to read stdin: read error");
    return Json(std::move(data));
  }
  if (text.starts_with('@')) {
    auto bytes = text::readFileBytes(text.substr(1));
    if (!bytes) return Error::wrap("failed to read field file", bytes.error());
    return Json(std::move(*bytes));
  }
  int64_t n = 0;
  // "-5" becomes a number; "+5", "1.5" and 9223372036854775808, one past the 64-bit limit, stay
  // strings.
  if (!text.starts_with('+') && cli::parseInteger(text, INT64_MIN, INT64_MAX, n) == cli::IntParse::Ok) return Json(n);
  return Json(text);
}

std::string queryText(const Json& value) {
  // Returned directly because dump would put quotes around it.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();  // a boolean or an integer
}

}  // namespace

Result<Json> readFields(const std::vector<cli::GivenValue>& given, InStream& in) {
  auto parsed = parseFieldArgs(given);
  if (!parsed) return parsed.error();
  Json fields = Json::object();
  for (auto& f : *parsed) {
    Json value = f.value;
    if (f.typed) {
      auto typed = typedValue(f.value, in);
      if (!typed) return typed.error();
      value = std::move(*typed);
    }
    if (!f.list) {
      // Assigning to a known key keeps its position: a=1, b=2, a=3 gives a=3, b=2.
      fields[f.key] = std::move(value);
      continue;
    }
    Json& list = fields[f.key];
    // Null here means the key was just created, as a plain field of the same name has been
    // refused.
    if (list.is_null()) list = Json::array();
    list.push_back(std::move(value));
  }
  return fields;
}

std::string fieldsQuery(const Json& fields) {
  std::string out;
  auto add = [&out](std::string_view key, const Json& value) {
    if (!out.empty()) out += '&';
    out += api::queryEscape(key);
    out += '=';
    out += api::queryEscape(queryText(value));
  };
  for (const auto& [key, value] : fields.items()) {
    if (!value.is_array()) {
      add(key, value);
      continue;
    }
    for (const auto& entry : value) add(key + "[]", entry);
  }
  return out;
}

}  // namespace qv::cmd::api_command
