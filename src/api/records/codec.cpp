#include "api/records/codec.h"

#include <fmt/format.h>

#include <limits>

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

std::string memberPath(const std::string& where, const char* key) { return where + "." + key; }

std::string elementPath(const std::string& where, size_t i) { return fmt::format("{}[{}]", where, i); }

const Json* findMember(const Json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

Status readValue(const Json& j, std::string& out, const std::string& where) {
  if (j.is_null()) return {};
  if (!j.is_string()) return kindError(where, "string", j);
  out = j.get<std::string>();
  return {};
}

Status readValue(const Json& j, int64_t& out, const std::string& where) {
  if (j.is_null()) return {};
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    out = j.get<int64_t>();
    return {};
  }
  if (j.is_number_unsigned() && j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(j.get<uint64_t>());
    return {};
  }
  if (j.is_number()) return Error::make(fmt::format("cannot read {}: {} is not a 64-bit integer", where, j.dump()));
  return kindError(where, "integer", j);
}

Status readValue(const Json& j, bool& out, const std::string& where) {
  if (j.is_null()) return {};
  if (!j.is_boolean()) return kindError(where, "boolean", j);
  out = j.get<bool>();
  return {};
}

Status readValue(const Json& j, Json& out, const std::string&) {
  out = j;
  return {};
}

Status readValue(const Json& j, FlexibleTime& out, const std::string&) {
  Result<FlexibleTime> t = FlexibleTime::fromJson(j);
  if (!t.ok()) return t.error();
  out = *t;
  return {};
}

Status readValue(const Json& j, std::map<std::string, std::string>& out, const std::string& where) {
  if (j.is_null()) {
    out.clear();
    return {};
  }
  if (!j.is_object()) return kindError(where, "object", j);
  std::map<std::string, std::string> m;
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string v;
    if (Status s = readValue(it.value(), v, where + "." + it.key()); !s.ok()) return s;
    m[it.key()] = std::move(v);
  }
  out = std::move(m);
  return {};
}

bool isEmpty(const std::string& v) { return v.empty(); }
bool isEmpty(int64_t v) { return v == 0; }
bool isEmpty(bool v) { return !v; }
bool isEmpty(const Json& v) { return v.is_null(); }
bool isEmpty(const FlexibleTime&) { return false; }
bool isEmpty(const std::map<std::string, std::string>& v) { return v.empty(); }

Json writeValue(const std::string& v) { return Json(v); }
Json writeValue(int64_t v) { return Json(v); }
Json writeValue(bool v) { return Json(v); }
Json writeValue(const Json& v) { return sortedKeys(v); }
Json writeValue(const FlexibleTime& v) { return v.toJson(); }
Json writeValue(const std::map<std::string, std::string>& v) {
  Json out = Json::object();
  for (const auto& [k, val] : v) out[k] = val;  // std::map keeps the keys sorted
  return out;
}

Json emptyArray() { return Json::array(); }
void appendElement(Json& array, Json element) { array.push_back(std::move(element)); }
Json emptyObject() { return Json::object(); }
void setMember(Json& object, const char* key, Json value) { object[key] = std::move(value); }

}  // namespace detail
}  // namespace qv::api
