#include "api/records/codec.h"

namespace qv::api {
namespace {

// Deeper nesting than any answer of the service has; refusing it keeps the
// recursive copies and writers of JSON values off the end of the stack.
constexpr int kMaxDepth = 1000;

bool tooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
  if (tooDeep(text)) return Error::make(fmt::format("JSON nested deeper than {} levels", kMaxDepth));
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // Syntax errors and numbers out of range ("1e999") both land here. Drop
    // the library's "[json.exception.parse_error.101] " tag.
    std::string_view msg = e.what();
    if (auto pos = msg.find("] "); msg.starts_with("[json.exception") && pos != std::string_view::npos)
      msg.remove_prefix(pos + 2);
    return Error::make(std::string(msg));
  }
}

namespace detail {

const char* kindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

Error kindError(const std::string& where, const char* want, const Json& got) {
  return Error::make(fmt::format("cannot read {}: expected {}, got {}", where, want, kindName(got)));
}

}  // namespace detail
}  // namespace qv::api
