// Parses arbitrary bytes as a template and runs it on a small fixed data set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "output/template/program_funcs.h"
#include "output/template/template.h"

namespace {

using qv::tmpl::Value;

Value fixture() {
  auto user = qv::tmpl::RecordType::make("User", {{"Login", "login"}});
  auto label = qv::tmpl::RecordType::make("Label", {{"Name", "name"}});
  auto issue = qv::tmpl::RecordType::make(
      "Issue", {{"Number", "number"}, {"Title", "title"}, {"State", "state"}, {"User", "user"},
                {"Labels", "labels"}, {"UpdatedAt", "updated_at"}, {"Comments", "comments"},
                {"Milestone", "milestone", true}, {"Meta", "meta"}});
  auto meta = Value::map({{"a", Value(1)}, {"b", Value(2.5)}, {"c", Value("x")}, {"d", Value()},
                          {"u", Value(uint64_t{18446744073709551615u})}});
  auto make = [&](const char* n, const char* title, const char* state, int64_t when, int64_t comments) {
    return Value::record(issue, {Value(n), Value(title), Value(state), Value::record(user, {Value("dev")}),
                                 Value::list({Value::record(label, {Value("bug")})}),
                                 Value(qv::Timestamp::fromUnix(when, 0, 3600)), Value(comments), Value(), meta});
  };
  return Value::list({make("1", "First <issue> & \"quotes\"", "open", 1709647629, 3),
                      make("22", "中文标题很长很长", "closed", 0, 0), make("333", "", "reopen", -86400, -1)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Value input = fixture();
  static const qv::tmpl::FuncMap funcs =
      qv::tmpl::programFuncs([](const qv::Timestamp& t) { return t.rfc3339(); });
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tmpl = qv::tmpl::Template::parse("fuzz", text, funcs);
  if (!tmpl) {
    if (tmpl.error().message().rfind("template: fuzz:", 0) != 0) __builtin_trap();
    return 0;
  }
  qv::tmpl::ExecOptions opts;
  opts.maxSteps = 200'000;
  opts.maxBytes = 4u << 20;
  std::string out;
  auto st = tmpl->execute(out, input, opts);
  if (!st.ok() && st.error().message().rfind("template: ", 0) != 0) __builtin_trap();
  // Valid text in, valid text out: the engine never splits characters of its own.
  if (qv::utf8::valid(text) && !qv::utf8::valid(out)) {
    // slice, index and escapes in literals may produce any bytes, as the
    // language allows; only complain when the template used none of them.
    if (text.find("slice") == std::string_view::npos && text.find("index") == std::string_view::npos &&
        text.find('\\') == std::string_view::npos) {
      __builtin_trap();
    }
  }
  return 0;
}
