/*
 * Compiles jq programs, runs them over JSON text and compares the emitted text and the error
 * message with fixed strings. runJq folds both ways of failing into one JqRun, with "compile: " in
 * front of the message when the program was refused, so a test can tell the two apart. The last
 * test drives the filter directly, because it needs an emit callback that fails.
 */
#include "output/jq_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::output {
namespace {

// What the filter emitted, and the error that ended it (empty when none).
struct JqRun {
  std::string out;
  std::string error;
};

JqRun runJq(const std::string& program, const std::string& input) {
  auto f = JqFilter::compile(program);
  if (!f) return {"", "compile: " + f.error().message()};
  JqRun r;
  Status st = f->run(input, [&](std::string_view line) {
    // Nothing is added between two emitted pieces, so each newline in an expected string, as in
    // "3-x\n", has to come from the filter.
    r.out += line;
    return okStatus();
  });
  if (!st) r.error = st.error().message();
  return r;
}

TEST(JqFilter, PrintsResultsAsJqRawOutputDoes) {
  struct Case {
    const char* program;
    const char* input;
    const char* out;
  };
  const std::vector<Case> cases = {
      // strings as their bytes, controls and all; everything else indented by two
      {".a", R"({"a": "x\u001b[31my\n"})", "x\x1b[31my\n\n"},
      {".", R"({"a": [1, {"b": null}], "c": {}})",
       "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {}\n}\n"},
      {".[]", R"([1, "two", true, null, 1.5])", "1\ntwo\ntrue\nnull\n1.5\n"},
      {".[] | [.n, .t] | @tsv", R"([{"n": 1, "t": "a\tb"}, {"n": 2, "t": "é✓"}])", "1\ta\\tb\n2\té✓\n"},
      {R"jq("\(.n)-\(.t)")jq", R"({"n": 3, "t": "x"})", "3-x\n"},
      {"empty", "[1]", ""},
      {"map(select(. > 1)) | length", "[1, 2, 3]", "2\n"},
      // every value of the text is an input of its own
      {". + 1", "1 2", "2\n3\n"},
      {"halt", "1", ""},
  };
  for (const Case& c : cases) {
    JqRun r = runJq(c.program, c.input);
    EXPECT_EQ(r.error, "") << c.program;
    EXPECT_EQ(r.out, c.out) << c.program;
  }
}

TEST(JqFilter, ErrorsCarryJqsMessage) {
  JqRun syntax = runJq(".[", "[]");
  EXPECT_TRUE(syntax.error.starts_with("compile: syntax error, unexpected")) << syntax.error;
  EXPECT_EQ(syntax.error.find("jq: "), std::string::npos) << syntax.error;
  EXPECT_EQ(syntax.error.find("compile error"), std::string::npos) << syntax.error;

  JqRun unknown = runJq("nosuchfunction", "[]");
  EXPECT_NE(unknown.error.find("nosuchfunction/0 is not defined"), std::string::npos) << unknown.error;

  // Results before the error stay emitted.
  JqRun raised = runJq(".[] | if . == 2 then error(\"boom\") else . end", "[1, 2, 3]");
  // The value 1 is emitted, 2 raises, and 3 is not reached.
  EXPECT_EQ(raised.out, "1\n");
  EXPECT_EQ(raised.error, "boom");

  JqRun notString = runJq("error({\"a\": 1})", "null");
  EXPECT_EQ(notString.error, "{\"a\":1} (not a string)");

  JqRun badInput = runJq(".", "{\"a\": ");
  EXPECT_TRUE(badInput.error.starts_with("parse error: ")) << badInput.error;

  JqRun halted = runJq("\"stop here\\n\" | halt_error", "null");
  // The program halts with "stop here\n", and the message comes back without that final newline.
  EXPECT_EQ(halted.error, "stop here");

  JqRun index = runJq(".a", "[1]");
  // An error raised by jq itself arrives through the Status of run, like one raised by the program
  // with error().
  EXPECT_EQ(index.error, "Cannot index array with string \"a\"");
}

TEST(JqFilter, AnEmitFailureStopsTheRun) {
  auto f = JqFilter::compile(".[]");
  ASSERT_TRUE(f) << f.error().message();
  int calls = 0;
  Status st = f->run("[1, 2, 3]", [&](std::string_view) -> Status {
    ++calls;
    return Error::make("write failed");
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "write failed");
  // The input holds three values, so a count of 1 shows that the first refused emit ended the run.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qv::output
