/*
 * Checks three properties of template values through rendered text: record fields made on demand,
 * the difference between a nil and an empty list, and the JSON form of times. renderLazy parses
 * and runs a template against one value and returns the output, with an execution error appended
 * behind a marker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/template/program_funcs.h"
#include "output/template/template.h"
#include "output/template/value.h"

namespace qv::tmpl {
namespace {

std::string renderLazy(std::string_view text, const Value& data) {
  auto t = Template::parse("t", text, programFuncs());
  if (!t) return "PARSE: " + t.error().message();
  std::string out;
  Status st = t->execute(out, data);
  return st.ok() ? out : out + "EXEC: " + st.error().message();
}

TEST(LazyRecord, MakesEachFieldOnceAndOnlyWhenRead) {
  // The true on C drops it from JSON when it is empty. The general text form still shows it, as
  // the blank before the brace in {10 11 }.
  auto type = RecordType::make("R", {{"A", "a"}, {"B", "b"}, {"C", "c", true}});
  std::vector<int> calls(3);
  // The callback holds calls by reference and counts how often each index is asked for.
  Value r = Value::lazyRecord(type, [&](size_t i) -> Value {
    ++calls[i];
    if (i == 2) return Value("");
    return Value(static_cast<int64_t>(i + 10));
  });
  EXPECT_EQ(renderLazy("{{.A}} {{.A}} {{.A | printf \"%d\"}}", r), "10 10 10");
  EXPECT_EQ(calls, (std::vector<int>{1, 0, 0}));
  // JSON and the general text form need every field.
  EXPECT_EQ(renderLazy("{{json .}} {{.}}", r), R"({"a":10,"b":11} {10 11 })");
  // A was made by the first render and is not made again, so r keeps its fields from one render to
  // the next.
  EXPECT_EQ(calls, (std::vector<int>{1, 1, 1}));
}

TEST(NilList, EmptyForTheEngineButNullInJson) {
  Value data = Value::map({{"nil", Value::nilList()}, {"empty", Value::list({})}});
  EXPECT_EQ(renderLazy("{{len .nil}} {{range .nil}}x{{else}}none{{end}} {{if .nil}}t{{else}}f{{end}} {{.nil}}", data),
            "0 none f []");
  EXPECT_EQ(renderLazy("{{json .nil}} {{json .empty}} {{json .}}", data), R"(null [] {"empty":[],"nil":null})");
}

TEST(TimeJson, WholeSecondsAndNullForTheZeroTime) {
  // The 0.75 seconds are cut, not rounded: 14:07:09.75 UTC at an offset of eight hours gives
  // 22:07:09+08:00.
  Value data = Value::map({{"t", Value(Timestamp::fromUnix(1709647629, 750'000'000, 8 * 3600))},
                           {"zero", Value(Timestamp{})}});
  EXPECT_EQ(renderLazy("{{json .t}} {{json .zero}}", data), R"("2024-03-05T22:07:09+08:00" null)");
}

}  // namespace
}  // namespace qv::tmpl
