#pragma once
// The functions every template has. `and` and `or` short-circuit, so the
// executor evaluates them itself; the rest run on evaluated arguments.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "output/template/value.h"

namespace qv::tmpl::builtins {

enum Id {
  kAnd, kOr, kNot, kLen, kIndex, kSlice, kPrint, kPrintf, kPrintln,
  kEq, kNe, kLt, kLe, kGt, kGe, kHtml, kJs, kUrlquery, kCount,
};

struct Info {
  const char* name;
  int minArgs;
  int maxArgs;  // -1: any number
};

// -1 when `name` is no built-in.
int find(std::string_view name);
const Info& info(int id);
// Runs built-in `id` (not and/or) on arguments whose count was already checked.
// The print family stops building text beyond `limit` bytes.
Result<Value> call(int id, std::span<const Value> args, size_t limit = SIZE_MAX);

// Escapers, also useful on their own.
std::string htmlEscape(std::string_view s);
std::string jsEscape(std::string_view s);
std::string queryEscape(std::string_view s);

}  // namespace qv::tmpl::builtins
