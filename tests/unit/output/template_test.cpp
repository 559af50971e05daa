/*
 * Renders small templates against fixed data and compares the exact output or error text. Most
 * tests pass a table of Case rows to runTable, which sends each through run; run parses under the
 * name "issues" with the functions from testFuncs, executes, and folds a parse failure, or partial
 * output plus an execution failure, into one string. Expected error positions therefore depend on
 * that name and on the exact template text, so editing a template can shift the column in its
 * expected message. Tests that need a named template, a sink or a direct look at the error call
 * Template themselves, and the last test passes ExecOptions to lower the limits.
 */
#include "output/template/template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "core/utf8.h"
#include "testkit/testkit.h"
#include "output/template/format.h"
#include "output/template/program_funcs.h"

namespace qv::tmpl {
namespace {

// ---- fixtures: three issue-like records

RecordTypePtr userType() {
  // The first string is the name a template uses, as in .Login, and the second is the key used in
  // JSON. The function-local static is built once, so every record made from it shares one type.
  static auto t = RecordType::make("User", {{"Login", "login"}});
  return t;
}
RecordTypePtr labelType() {
  static auto t = RecordType::make("Label", {{"Name", "name"}, {"Color", "color"}});
  return t;
}
RecordTypePtr issueType() {
  // Values are matched to fields by position, so issue() has to supply eight values in this same
  // order. The extra true on Milestone lets JSON leave the field out when it is empty: json of an
  // issue ends at "comments", while plain printing still shows <nil> for it.
  static auto t = RecordType::make("Issue", {{"Number", "number"},
                                             {"Title", "title"},
                                             {"State", "state"},
                                             {"User", "user"},
                                             {"Labels", "labels"},
                                             {"UpdatedAt", "updated_at"},
                                             {"Comments", "comments"},
                                             {"Milestone", "milestone", true}});
  return t;
}

// The update time is Unix seconds in UTC, the labels list is moved into the record, and the
// milestone is left nil, which later gives the nil pointer error for .Milestone.Title.
Value issue(const char* number, const char* title, const char* state, const char* login, Value::List labels,
            int64_t updated, int64_t comments) {
  return Value::record(issueType(), {Value(number), Value(title), Value(state),
                                     Value::record(userType(), {Value(login)}), Value::list(std::move(labels)),
                                     Value(Timestamp::fromUnix(updated)), Value(comments), Value()});
}

Value issues() {
  // Each record covers a different path: the first alone has a label, the second has a title over
  // 40 bytes for trunc and the state "reopen", and the third is closed, so the state filter drops
  // it. The order matters as well, since templates reach the records with index . 0 to index . 2.
  static const Value v = Value::list({
      issue("12", "Fix crash", "open", "alice", {Value::record(labelType(), {Value("bug"), Value("red")})},
            1709647629, 3),
      issue("7", "A very long title that certainly exceeds forty bytes", "reopen", "bob", {}, 1709000000, 0),
      issue("3", "done", "closed", "carol", {}, 1700000000, 1),
  });
  return v;
}

// The time function gets its formatting from this callback. The "T:" prefix shows whether a value
// went through it: a timestamp prints as T:2024-03-05T14:07:09Z, while {{time 5}} stays 5.
FuncMap testFuncs() {
  return programFuncs([](const Timestamp& t) { return "T:" + t.rfc3339(); });
}

// Output, "PARSE: <error>" or output followed by "EXEC: <error>".
std::string run(std::string_view text, const Value& data, const ExecOptions& opts = {}) {
  // The name given here is what opens error positions such as issues:1:13. Execution messages
  // carry line and column, parse messages only the line.
  auto t = Template::parse("issues", text, testFuncs());
  if (!t) return "PARSE: " + t.error().message();
  std::string out;
  auto st = t->execute(out, data, opts);
  // Text written before the failure is kept in front of the message, so a row also checks how far
  // rendering got.
  if (!st) return out + "EXEC: " + st.error().message();
  return out;
}

// The keys are picked for contrasts: "n" is signed and "u" unsigned, "big" is the largest
// uint64_t, and "nul" exists but holds nil, unlike .missing, which has no entry at all. The inner
// map is listed as b, a, c so that output in the order a, b, c proves sorting. The time is
// 14:07:09 UTC stored with an offset of eight hours, so it reads 22:07:09.
Value sample() {
  return Value::map({
      {"n", Value(3)},
      {"s", Value("hi")},
      {"u", Value(uint64_t{5})},
      {"big", Value(std::numeric_limits<uint64_t>::max())},
      {"neg", Value(-1)},
      {"f", Value(1.5)},
      {"list", Value::list({Value(1), Value(2), Value(3)})},
      {"empty", Value::list({})},
      {"m", Value::map({{"b", Value(2)}, {"a", Value(1)}, {"c", Value(3)}})},
      {"nul", Value()},
      {"t", Value(Timestamp::fromUnix(1709647629, 0, 8 * 3600))},
  });
}

// Both members point at string literals, so a row owns nothing. The expected text holds either
// plain output or the "PARSE: " and "EXEC: " forms built by run.
struct Case {
  const char* text;
  const char* want;
};

void runTable(const std::vector<Case>& cases, const Value& data) {
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the printed
  // template tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(run(c.text, data), c.want) << "template: " << c.text;
}

// ---- the list templates users write

TEST(Template, IssueListTemplates) {
  runTable(
      {
          {R"({{range .}}{{.Number}}{{"\t"}}{{.Title}}{{"\n"}}{{end}})",
           "12\tFix crash\n7\tA very long title that certainly exceeds forty bytes\n3\tdone\n"},
          {R"({{range .}}{{printf "%-6s %s\n" .Number (trunc .Title 40)}}{{end}})",
           "12     Fix crash\n7      A very long title that certainly exce...\n3      done\n"},
          {R"({{range $i, $e := .}}{{if gt $i 0}},{{end}}{{$e.Number}}{{end}})", "12,7,3"},
          {R"({{range .}}{{if eq .State "open" "reopen"}}{{.Title | upper}}{{end}}{{end}})",
           "FIX CRASHA VERY LONG TITLE THAT CERTAINLY EXCEEDS FORTY BYTES"},
          {R"({{json (index . 0).Labels}})", R"([{"name":"bug","color":"red"}])"},
          {R"({{(index . 0).UpdatedAt | time}})", "T:2024-03-05T14:07:09Z"},
          {R"({{(index . 0).User.Login}} {{with index . 1}}{{.User.Login}}{{end}})", "alice bob"},
          {R"({{range .}}{{if .Labels}}{{range .Labels}}{{.Name}}{{end}}{{else}}-{{end}}{{end}})", "bug--"},
          {R"({{len .}} {{(index . 2).Comments}} {{index . 0 | json}})",
           R"(3 1 {"number":"12","title":"Fix crash","state":"open","user":{"login":"alice"},)"
           R"("labels":[{"name":"bug","color":"red"}],"updated_at":"2024-03-05T14:07:09Z","comments":3})"},
      },
      issues());
}

// A trim marker is a minus with white space on its inner side: "{{- " removes the white space
// before the action, newlines included, and " -}}" removes what follows. Without that space the
// minus belongs to the number, so {{-3}} prints -3.
TEST(Template, TextTrimmingAndComments) {
  runTable(
      {
          {"a  {{- 1 -}}  b", "a1b"},
          {"a\n\t{{- .n}}\n", "a3\n"},
          {"{{.n -}}\n\n  x", "3x"},
          {"{{-3}}", "-3"},
          {"{{ 3 }}|{{- 4}}", "3|4"},
          {"{{ 3 }} \n {{- 4}}", "34"},
          {"a{{/* comment */}}b", "ab"},
          {"a \n{{- /* comment\nover lines */ -}}\n b", "ab"},
          {"no actions at all", "no actions at all"},
          {"", ""},
      },
      sample());
}

// A plain = changes the variable of the enclosing scope, whereas := inside a block makes a new one
// that ends with the block; that is why the outer $x still prints "out" and $i is 9 again after
// the loop. $ stays bound to the root data while the dot moves. In the failing row the column
// counts from zero and points at the .x after the parenthesis, not at the start of the action.
TEST(Template, VariablesAndScopes) {
  runTable(
      {
          {"{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", "2"},
          {R"({{$x := "out"}}{{with .s}}{{$x := "in"}}{{$x}}{{end}}{{$x}})", "inout"},
          {"{{range .list}}{{$.n}}{{end}}", "333"},
          {"{{$l := .list}}{{range $l}}{{.}}{{end}} {{$l}}", "123 [1 2 3]"},
          {"{{range $v := .list}}{{$v}}{{end}}", "123"},
          {"{{$i := 9}}{{range $i, $v := .list}}{{$i}}{{end}}{{$i}}", "0129"},
          {"{{$last := 0}}{{range $i, $v := .list}}{{$last = $v}}{{end}}{{$last}}", "3"},
          {"{{with $x := .s}}{{$x}}{{.}}{{end}}", "hihi"},
          {"{{(.m).a}} {{(index .list 1 | print).x}}", "1 EXEC: template: issues:1:36: executing \"issues\" at "
                                                        "<(index .list 1 | print).x>: can't evaluate field x in type string"},
      },
      sample());
}

// The else of range or with runs for an empty list and for a missing key alike. Maps are walked in
// key order, which keeps the output stable. In the nested loop, break leaves just the inner range:
// each outer pass prints 1, stops at 2 and goes on to the semicolon, giving "1;1;1;".
TEST(Template, ControlFlow) {
  runTable(
      {
          {"{{range .list}}{{if eq . 1}}one{{else if eq . 2}}two{{else}}many{{end}} {{end}}", "one two many "},
          {"{{with .missing}}x{{else}}none{{end}}", "none"},
          {"{{with .missing}}a{{else with .s}}{{.}}{{else}}c{{end}}", "hi"},
          {"{{range .empty}}x{{else}}empty{{end}}", "empty"},
          {"{{range .missing}}x{{else}}nothing{{end}}|{{range .nul}}x{{end}}", "nothing|"},
          {"{{range $k, $v := .m}}{{$k}}={{$v}};{{end}}", "a=1;b=2;c=3;"},
          {"{{range .m}}{{.}}{{end}}", "123"},
          {"{{range .list}}{{if eq . 2}}{{continue}}{{end}}{{.}}{{end}}", "13"},
          {"{{range .list}}{{if eq . 2}}{{break}}{{end}}{{.}}{{end}}", "1"},
          {"{{range .list}}{{range $.list}}{{if eq . 2}}{{break}}{{end}}{{.}}{{end}};{{end}}", "1;1;1;"},
          {"{{if and .s .n}}yes{{end}}{{if or .missing .empty}}no{{else}}else{{end}}", "yeselse"},
      },
      sample());
}

// A template may be called before its definition appears in the text, and one called without an
// argument gets no value. In the recursive row the list loses its first item on each call, so the
// lengths 3, 2 and 1 are printed and the empty list, being false, ends it. Inside a called
// template $ is the argument passed, not the caller's root, hence 3 from .n.
TEST(Template, DefineTemplateAndBlock) {
  runTable(
      {
          {R"({{define "row"}}[{{.}}]{{end}}{{range .list}}{{template "row" .}}{{end}})", "[1][2][3]"},
          {R"({{block "b" .s}}default {{.}}{{end}}!)", "default hi!"},
          {R"({{define "r"}}{{if .}}{{len .}}{{template "r" slice . 1}}{{end}}{{end}}{{template "r" .list}})", "321"},
          {R"({{template "x"}}{{define "x"}}{{.}}{{end}})", "<no value>"},
          {R"({{define "v"}}{{$}}{{end}}{{$y := 1}}{{template "v" .n}})", "3"},
      },
      sample());
  // A named template can be run on its own.
  auto t = Template::parse("main", R"(main{{define "part"}}<{{.}}>{{end}})");
  // ASSERT is needed here because the lines below dereference t, which holds a template only if
  // parsing succeeded.
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(t->hasTemplate("part"));
  std::string out;
  ASSERT_TRUE(t->executeTemplate(out, "part", Value("x")).ok());
  // Just the body of "part" is rendered; the text "main" around the definition does not appear.
  EXPECT_EQ(out, "<x>");
  // An unknown name comes back as a failed status, so callers have to check the result.
  EXPECT_FALSE(t->executeTemplate(out, "nope", Value()).ok());
}

// An absent key prints <no value> and a stored nil prints <nil>, but passed to print both become
// <nil>. print puts a space between two operands only when neither is a string, so 1 2 "a" 3 "b"
// "c" gives "1 2a3bc"; println separates them regardless. Number forms are reduced to their value:
// 0x1.8p1 is 1.5 times 2, so 3, a character constant prints its code, and .1 is read as a number
// rather than a field.
TEST(Template, PrintingValues) {
  runTable(
      {
          {"{{.missing}}|{{.nul}}|{{.m.zz}}|{{.missing.deeper}}", "<no value>|<nil>|<no value>|<no value>"},
          {"{{.list}} {{.m}} {{.empty}} {{.f}} {{.u}} {{.big}}", "[1 2 3] map[a:1 b:2 c:3] [] 1.5 5 18446744073709551615"},
          {"{{.t}}", "2024-03-05 22:07:09 +0800 +0800"},
          {"{{1e6}} {{1.0}} {{0x10}} {{'a'}} {{1_000}} {{-0.5}} {{0o17}} {{0b101}} {{.1}}", "1e+06 1 16 97 1000 -0.5 15 5 0.1"},
          {"{{0x1p3}} {{0x1.8p1}} {{-0x1p-2}} {{1e-310}} {{0X_1p0}}", "8 3 -0.25 1e-310 1"},
          {R"({{"a\tb\u00e9\x41"}} {{`raw\n`}} {{true}} {{print nil}})", "a\tbéA raw\\n true <nil>"},
          {"{{print 1 2 \"a\" 3 \"b\" \"c\"}}|{{println 1 \"a\"}}|", "1 2a3bc|1 a\n|"},
          {"{{print .missing .nul}}", "<nil> <nil>"},
          {"{{index . \"nul\" | printf \"%v\"}} {{printf \"%v\" .list}}", "<nil> [1 2 3]"},
      },
      sample());
  // A record prints its values in field order within braces, nested records and lists included,
  // and the nil milestone is shown. Adding the plus flag puts field names in front of the values.
  EXPECT_EQ(run("{{index . 0}}", issues()),
            "{12 Fix crash open {alice} [{bug red}] 2024-03-05 14:07:09 +0000 UTC 3 <nil>}");
  EXPECT_EQ(run("{{printf \"%+v\" (index . 0).User}}", issues()), "{Login:alice}");
}

TEST(Template, LocalTimeIsInTheMachineZone) {
  std::string out;
  {
    // POSIX zone strings count hours west of UTC as positive, so "-3" means three hours ahead. The
    // sample time, stored with +08:00, must come out as 17:07 and not 22:07, which proves that
    // Local replaces the stored offset.
    testkit::ScopedEnv tz("TZ", "<+03>-3");
    // The C library picks up a changed TZ when tzset is called, so this has to come before
    // rendering.
    tzset();
    out = run(R"({{.t.Local.Format "2006-01-02 15:04 -0700"}} {{.t.Local.Hour}} {{.t.Local.Unix}} {{.t.Local.IsZero}})",
              sample());
  }
  // This runs after tz has gone out of scope; inside the block the library would still read the
  // +03 zone and keep it for later tests.
  tzset();
  EXPECT_EQ(out, "2024-03-05 17:07 +0300 17 1709647629 false");
}

// Bad verbs and mismatched arguments do not stop the template; the problem is written into the
// output, as in %!d(string=x) or %!d(MISSING). Width and precision of strings count characters,
// not bytes: two Chinese characters in %8s get six spaces, and %.2s keeps "hé". A star takes its
// number from the arguments, so %*d with 4 and 7 gives "   7". Argument indexes start at 1. The
// seven-digit width 9999999 is refused, which leaves the 1 unused and reported as EXTRA. Precision
// zero with the value 0 prints nothing.
TEST(Template, PrintfVerbs) {
  runTable(
      {
          {R"({{printf "%d|%5d|%-5d|%05d|%+d|% d" 42 42 42 -42 42 42}})", "42|   42|42   |-0042|+42| 42"},
          {R"({{printf "%x|%X|%#x|%o|%#o|%b|%c|%q|%U|%#U" 255 255 255 8 8 5 65 65 128512 65}})",
           "ff|FF|0xff|10|010|101|A|'A'|U+1F600|U+0041 'A'"},
          {R"({{printf "%.3d|%.0d|%8.3d" 7 0 -7}})", "007||    -007"},
          {R"({{printf "%s|%q|%x|% x|%.2s|%6.2s|%-4s|%05s" "hi" "a\"b\n" "hi" "hi" "héllo" "héllo" "ab" "ab"}})",
           "hi|\"a\\\"b\\n\"|6869|68 69|hé|    hé|ab  |000ab"},
          {R"({{printf "%-8s|%8s|" "中文" "中文"}})", "中文      |      中文|"},
          {R"({{printf "%#q|%+q" "tab" "é"}})", "`tab`|\"\\u00e9\""},
          {R"({{printf "%f|%.2f|%8.3f|%08.3f|%+.1f|%e|%E|%g|%G" 3.14159 3.14159 3.14159 -3.14159 2.0 1234.5678 1234.5678 0.000012345 1e20}})",
           "3.141590|3.14|   3.142|-003.142|+2.0|1.234568e+03|1.234568E+03|1.2345e-05|1E+20"},
          {R"({{printf "%v|%v|%v|%v|%.3g|%g" 1e6 1.5 100000.0 123456789.0 3.14159 0.0001}})",
           "1e+06|1.5|100000|1.23456789e+08|3.14|0.0001"},
          {R"({{printf "%t|%v|%5t|%%|%v" true false true "x"}})", "true|false| true|%|x"},
          {R"({{printf "%d|%s" .list .list}})", "[1 2 3]|[%!s(int=1) %!s(int=2) %!s(int=3)]"},
          {R"({{printf "%d" "x"}}|{{printf "%d %d" 1}}|{{printf "%d" 1 2}}|{{printf "%z" 1}}|{{printf "%s" nil}})",
           "%!d(string=x)|1 %!d(MISSING)|1%!(EXTRA int=2)|%!z(int=1)|%!s(<nil>)"},
          {R"({{printf "%[2]d %[1]d" 1 2}}|{{printf "%*d|%-*d|%.*f" 4 7 3 9 2 3.14159}}|{{printf "%[5]d" 1}}|{{printf "%"}})",
           "2 1|   7|9  |3.14|%!d(BADINDEX)|%!(NOVERB)"},
          {R"({{printf "%9999999d" 1}}|{{printf "%.1f" .u}}|{{printf "%d" .t}}|{{printf "%s" .t}})",
           "%!(NOVERB)%!(EXTRA int=1)|%!f(uint=5)|%!d(time=2024-03-05 22:07:09 +0800 +0800)|2024-03-05 22:07:09 +0800 +0800"},
          {R"({{printf "%v %d" .m .m}})", "map[a:1 b:2 c:3] map[%!d(string=a):1 %!d(string=b):2 %!d(string=c):3]"},
      },
      sample());
  // Calls the formatter without a template. Infinity carries its sign even without a plus flag,
  // and width still applies to it: +Inf has four characters, so a width of 5 adds one space.
  EXPECT_EQ(sprintf("%v|%.1f|%5.1v|%f", std::vector<Value>{Value(std::nan("")), Value(-INFINITY), Value(INFINITY),
                                                          Value(0.1)}),
            "NaN|-Inf| +Inf|0.100000");
}

// Signed and unsigned integers compare by value. A plain cast would turn -1 into the largest
// uint64_t and make it equal to .big, so that row guards against it. eq accepts several candidates
// and is true if one matches. A missing value equals nil. Integers and floats do not mix, so eq 1
// 1.0 is an error instead of true; booleans and nil have no order, and lists cannot be compared.
TEST(Template, Comparisons) {
  runTable(
      {
          {"{{eq .u 5}} {{eq 5 .u}} {{eq .neg .u}} {{eq .u -1}} {{eq .big -1}}", "true true false false false"},
          {"{{lt .neg .u}} {{gt .u .neg}} {{lt .u .neg}} {{le 5 .u}} {{ge .big .n}} {{gt .neg .big}}",
           "true true false true true false"},
          {"{{eq .n 1 2 3}} {{eq .s \"a\" \"b\"}} {{ne .s \"hi\"}} {{ne 1 2}}", "true false false true"},
          {"{{lt \"a\" \"b\"}} {{lt 1.5 .f}} {{le 1.5 .f}} {{gt 2 1}} {{ge 1 1}}", "true false true true true"},
          {"{{eq .missing \"x\"}} {{eq .nul nil}} {{eq .missing nil}} {{eq true true}} {{eq .t .t}}",
           "false true true true true"},
          {"{{eq 1 1.0}}", "EXEC: template: issues:1:2: executing \"issues\" at <eq 1 1.0>: error calling eq: "
                           "incompatible types for comparison"},
          {"{{lt true false}}", "EXEC: template: issues:1:2: executing \"issues\" at <lt true false>: error calling lt: "
                                "invalid type for comparison"},
          {"{{lt .nul 1}}", "EXEC: template: issues:1:2: executing \"issues\" at <lt .nul 1>: error calling lt: "
                            "invalid type for comparison"},
          {"{{eq .list .list}}", "EXEC: template: issues:1:2: executing \"issues\" at <eq .list .list>: error calling "
                                 "eq: non-comparable type list"},
          {"{{eq 1}}", "EXEC: template: issues:1:2: executing \"issues\" at <eq 1>: error calling eq: missing argument "
                       "for comparison"},
      },
      sample());
}

// Zero, empty text, empty collections, nil and missing count as false. A record is true even if
// its one field is empty, and so is a default timestamp. In the and/or rows, index .list 99 would
// fail if evaluated, so a clean result proves that evaluation stopped earlier. A piped value
// becomes the last argument: {{.n | and 1}} is and 1 3, which gives 3.
TEST(Template, Truthiness) {
  auto rec = Value::record(userType(), {Value("")});
  struct T {
    Value v;
    bool truth;
  };
  std::vector<T> table = {
      {Value(0), false},          {Value(7), true},
      {Value(uint64_t{0}), false}, {Value(0.0), false},
      {Value(-0.5), true},        {Value(""), false},
      {Value("x"), true},         {Value(false), false},
      {Value(true), true},        {Value::list({}), false},
      {Value::list({Value(0)}), true}, {Value::map({}), false},
      {Value::map({{"k", Value()}}), true}, {Value(), false},
      {Value::missing(), false},  {rec, true},
      {Value(Timestamp{}), true},
  };
  for (const auto& t : table) {
    // Checks if and not together, so that the two cannot disagree: a true value gives "T", a false
    // one "F!".
    EXPECT_EQ(run("{{if .}}T{{else}}F{{end}}{{if not .}}!{{end}}", t.v), t.truth ? "T" : "F!") << toText(t.v);
  }
  // and/or return the deciding value and stop evaluating there.
  runTable(
      {
          {"{{or .missing \"dflt\"}}|{{or 0 \"\" \"x\" (index .list 99)}}|{{or 0 \"\"}}", "dflt|x|"},
          {"{{and 1 2}}|{{and 1 0 (index .list 99)}}|{{and .s .missing}}", "2|0|<no value>"},
          {"{{.n | and 1}}|{{0 | or 5}}|{{.s | or 0}}", "3|5|hi"},
          {"{{not 0}} {{not .s}}", "true false"},
      },
      sample());
}

// len, index and slice treat a string as bytes: "héllo" has length 6 because é takes two, and
// index "abc" 1 yields the number 98. The end of a slice is exclusive, and starting at the length
// gives an empty list, not an error. An absent map key yields no value instead of failing. The
// escapers first join their arguments as print does, then escape: html 1 "<" 2 becomes 1&lt;2. js
// leaves é alone but escapes the line separator U+2028.
TEST(Template, CollectionsAndEscapers) {
  runTable(
      {
          {"{{len \"héllo\"}} {{len .list}} {{len .m}} {{len .empty}}", "6 3 3 0"},
          {"{{index .list 1}} {{index .m \"b\"}} {{index . \"m\" \"c\"}} {{index \"abc\" 1}} {{index .m \"zz\"}} {{index .list}}",
           "2 2 3 98 <no value> [1 2 3]"},
          {"{{slice \"abcdef\" 1 3}} {{slice .list 1}} {{slice .list 1 2}} {{slice .list 0 3 3}} {{slice .list}} {{slice .list 3}}",
           "bc [2 3] [2] [1 2 3] [1 2 3] []"},
          {R"({{html "<a href='x'>&\""}} {{html .missing}} {{html 1 "<" 2}})",
           "&lt;a href=&#39;x&#39;&gt;&amp;&#34; &lt;no value&gt; 1&lt;2"},
          {R"({{js "a'b\"<=>&\\\n"}}|{{js "é"}}|{{"\u2028" | js}})", "a\\'b\\\"\\u003C\\u003D\\u003E\\u0026\\\\\\u000A|é|\\u2028"},
          {R"({{urlquery "a b&c=d/é~"}} {{urlquery 1 "x"}})", "a+b%26c%3Dd%2F%C3%A9~ 1x"},
      },
      sample());
}

// Case mapping works on single characters, so ß stays as it is in upper, and an invalid byte
// becomes U+FFFD. For trunc, the limit includes the dots: 5 keeps two bytes plus "...". At 3 or
// below there is no room for text and dots, so it cuts plainly, and zero or a negative limit means
// no cut. time passes other values through. A wrong argument type is reported as "error calling",
// a wrong argument count is not.
TEST(Template, ProgramFunctions) {
  runTable(
      {
          {R"({{upper "héllo wörld"}} {{lower "ΑΒΓ Привет ÀÉÎ"}} {{upper "straße ÿ ı"}})",
           "HÉLLO WÖRLD αβγ привет àéî STRAßE Ÿ I"},
          // Scripts and letters beyond the common blocks, title case included.
          {R"({{upper "ǆ ǅ ⰰ ა ꙁ ꜳ ɐ ꭰ"}} {{lower "Ǆ Ⰰ Ꙁ Ɐ Ᏸ ẞ"}} {{upper "a\xffb"}})",
           "Ǆ Ǆ Ⰰ Ა Ꙁ Ꜳ Ɐ Ꭰ ǆ ⰰ ꙁ ɐ ᏸ ß A\uFFFDB"},
          {R"({{trunc "abcdefgh" 5}}|{{trunc "abcdefgh" 3}}|{{trunc "abcdefgh" 0}}|{{trunc "abcdefgh" 8}}|{{trunc "abcdefgh" 7}}|{{trunc "abcdefgh" -2}}|{{trunc "abcdefgh" 4}})",
           "ab...|abc|abcdefgh|abcdefgh|abcd...|abcdefgh|a..."},
          {R"({{json .m}} {{json "<b>&"}} {{json .nul}} {{json .missing}} {{json .t}} {{json .list}})",
           R"({"a":1,"b":2,"c":3} "<b>&" null null "2024-03-05T22:07:09+08:00" [1,2,3])"},
          {"{{time .t}} {{time 5}} {{time .missing}} {{time .list}}", "T:2024-03-05T22:07:09+08:00 5 <nil> [1 2 3]"},
          {"{{upper 3}}", "EXEC: template: issues:1:2: executing \"issues\" at <upper 3>: error calling upper: wrong "
                          "type for value; expected string; got int"},
          {"{{trunc .s 1.5}}", "EXEC: template: issues:1:2: executing \"issues\" at <trunc .s 1.5>: error calling "
                               "trunc: wrong type for value; expected int; got float64"},
          {"{{upper}}", "EXEC: template: issues:1:2: executing \"issues\" at <upper>: wrong number of args for upper: "
                        "want 1 got 0"},
      },
      sample());
  // Cuts never split a character, so the result stays valid UTF-8.
  const std::string zh = "中文标题很长";  // 18 bytes
  // The range covers no limit (-1 and 0), limits smaller than one three-byte character (1 and 2),
  // and limits at or above the full 18 bytes.
  for (int n = -1; n <= 20; ++n) {
    std::string cut = truncate(zh, n);
    EXPECT_TRUE(utf8::valid(cut)) << n;
    // The full 18 bytes are allowed where nothing is cut; elsewhere the result, dots included, has
    // to fit in n bytes. It may be shorter, since a partly fitting character is dropped.
    EXPECT_LE(cut.size(), n < 1 || n >= 18 ? 18u : static_cast<size_t>(n)) << n;
  }
  // Ten bytes less three for the dots leave seven, room for two characters of three bytes, so the
  // result has nine bytes.
  EXPECT_EQ(truncate(zh, 10), "中文...");
  // Two bytes cannot hold even one of these characters, so nothing is left.
  EXPECT_EQ(truncate(zh, 2), "");
  // Seventeen less three leaves fourteen, which holds four characters (12 bytes); with the dots
  // that makes 15.
  EXPECT_EQ(truncate(zh, 17), "中文标题...");

  // JSON has no way to write NaN, so json has to fail instead of producing text that a reader
  // would reject.
  auto nan = Value::map({{"x", Value(std::nan(""))}});
  EXPECT_EQ(run("{{json .}}", nan), "EXEC: template: issues:1:2: executing \"issues\" at <json .>: error calling json: "
                                    "json: unsupported value: NaN");
}

TEST(Template, RecordJsonFollowsFieldKeys) {
  // Covers the key rules: "-" keeps a field out of JSON, an empty key falls back to the field
  // name, and the true flag drops the field when its value is empty. Hence "Secret" appears in
  // neither result, "Plain" keeps its capital, and due_on vanishes for the empty string.
  auto type = RecordType::make("M", {{"Title", "title"}, {"Due", "due_on", true}, {"Secret", "-"}, {"Plain", ""}});
  auto withDue = Value::record(type, {Value("a"), Value("soon"), Value("x"), Value(1)});
  auto noDue = Value::record(type, {Value("b"), Value(""), Value("x"), Value(2)});
  EXPECT_EQ(run("{{json .}}", withDue), R"({"title":"a","due_on":"soon","Plain":1})");
  EXPECT_EQ(run("{{json .}}", noDue), R"({"title":"b","Plain":2})");

  // The large integer is the maximum of uint64_t. It fits neither a signed 64-bit integer nor a
  // double exactly, so printing it unchanged shows that it stayed an unsigned integer. The keys
  // come in as b, a and go out sorted.
  auto fromJson = Value::fromJson(Json::parse(R"({"b":[1,2.5,"x",null,true],"a":{"k":18446744073709551615}})"));
  EXPECT_EQ(run("{{.a.k}} {{.b}} {{range $k, $v := .}}{{$k}}{{end}} {{json .}}", fromJson),
            R"(18446744073709551615 [1 2.5 x <nil> true] ab {"a":{"k":18446744073709551615},"b":[1,2.5,"x",null,true]})");
}

TEST(Template, ParseErrorsSayLineAndToken) {
  const std::vector<Case> cases = {
      {"{{.Title }", R"(template: issues:1: unexpected "}" in operand)"},
      {"{{if .}}x", "template: issues:1: unexpected EOF"},
      {"a{{end}}", "template: issues:1: unexpected {{end}}"},
      {"{{else}}", "template: issues:1: unexpected {{else}}"},
      {"{{nofunc 1}}", R"(template: issues:1: function "nofunc" not defined)"},
      {"{{$x}}", R"(template: issues:1: undefined variable "$x")"},
      {"{{if 1}}{{$x := 1}}{{end}}{{$x}}", R"(template: issues:1: undefined variable "$x")"},
      {"{{break}}", "template: issues:1: {{break}} outside {{range}}"},
      {"{{range .}}{{else}}{{continue}}{{end}}", "template: issues:1: {{continue}} outside {{range}}"},
      {"a\n{{.X", "template: issues:2: unclosed action"},
      {"{{.X\n\n", "template: issues:3: unclosed action started at issues:1"},
      {"{{/* x }}", "template: issues:1: unclosed comment"},
      {"{{/* x */ }}", "template: issues:1: comment ends before closing delimiter"},
      {"{{\"abc}}", "template: issues:1: unterminated quoted string"},
      {"{{. | 4}}", "template: issues:1: non executable command in pipeline stage 2"},
      {"{{}}", "template: issues:1: missing value for command"},
      {"{{if}}{{end}}", "template: issues:1: missing value for if"},
      {"{{(1}}", "template: issues:1: unclosed left paren"},
      {"{{1)}}", "template: issues:1: unexpected right paren"},
      {"{{define \"a\"}}x{{end}}{{define \"a\"}}y{{end}}", R"(template: issues:1: multiple definition of template "a")"},
      {"{{template .}}", "template: issues:1: unexpected <.> in template clause"},
      {"{{1a}}", R"(template: issues:1: bad number syntax: "1a")"},
      {"{{99999999999999999999999}}", R"(template: issues:1: integer overflow: "99999999999999999999999")"},
      {"{{1e999}}", R"(template: issues:1: illegal number syntax: "1e999")"},
      {"{{0x1p99999}}", R"(template: issues:1: illegal number syntax: "0x1p99999")"},
      {"{{\"x\".Field}}", R"(template: issues:1: unexpected . after term "\"x\"")"},
      {"{{if .}}\n{{else}}\n{{else}}{{end}}", "template: issues:3: expected end; found {{else}}"},
      {"{{range $a, $b, $c := .}}{{end}}", "template: issues:1: too many declarations in range"},
      {"{{with $a, $b := .}}{{end}}", "template: issues:1: too many declarations in with"},
      {"{{.X %}}", R"(template: issues:1: unexpected "%" in operand)"},
      {"{{.X$}}", "template: issues:1: bad character U+0024 '$'"},
      {"{{\x01}}", "template: issues:1: unrecognized character in action: U+0001"},
      {"{{\"\\q\"}}", "template: issues:1: invalid syntax"},
      {"{{'ab'}}", "template: issues:1: malformed character constant: 'ab'"},
      {"{{define \"x\"}}{{else}}{{end}}", "template: issues:1: unexpected {{else}} in define clause"},
      {"{{range .}}{{else if .}}{{end}}", "template: issues:1: unexpected <if> in input"},
      {"{{template \"x\" | }}", R"(template: issues:1: unexpected "|" in template clause)"},
  };
  for (const auto& c : cases) {
    auto t = Template::parse("issues", c.text, testFuncs());
    // ASSERT ends the whole table at the first template that parses by mistake, because there is
    // no error to read from t in that case.
    ASSERT_FALSE(t.ok()) << c.text;
    EXPECT_EQ(t.error().message(), c.want) << "template: " << c.text;
  }
}

// Columns count from zero within their line and point at the failing part: in {{(index . 0).Nope}}
// that is 13, the dot before Nope. An error inside a defined template names that template but
// keeps its position in the whole text. An unknown record field is an error, unlike an absent map
// key. The integer 9223372036854775808 is one above the signed maximum; it parses, since it still
// fits 64 unsigned bits, and fails when evaluated.
TEST(Template, ExecutionErrorsSayWhereAndWhat) {
  const std::string at = "EXEC: template: issues:1:";
  runTable(
      {
          {"{{(index . 0).Nope}}", "EXEC: template: issues:1:13: executing \"issues\" at <(index . 0).Nope>: can't "
                                   "evaluate field Nope in type Issue"},
          {"{{range .}}\n{{.User.Nope}}{{end}}", "\nEXEC: template: issues:2:2: executing \"issues\" at <.User.Nope>: "
                                                 "can't evaluate field Nope in type User"},
          {"{{index . 5}}", "EXEC: template: issues:1:2: executing \"issues\" at <index . 5>: error calling index: "
                            "index out of range: 5"},
          {"{{(index . 0).Milestone.Title}}", "EXEC: template: issues:1:13: executing \"issues\" at "
                                              "<(index . 0).Milestone.Title>: nil pointer evaluating field Title"},
          {"{{len 3}}", "EXEC: template: issues:1:2: executing \"issues\" at <len 3>: error calling len: len of type int"},
          {"{{(index . 0).Title 1}}", "EXEC: template: issues:1:13: executing \"issues\" at <(index . 0).Title>: Title "
                                      "is not a method but has arguments"},
          {"{{template \"nope\"}}", "EXEC: template: issues:1:11: executing \"issues\" at <{{template \"nope\"}}>: "
                                    "template \"nope\" not defined"},
          {"{{range 5}}{{end}}", "EXEC: template: issues:1:8: executing \"issues\" at <5>: range can't iterate over 5"},
          {"{{nil}}", "EXEC: template: issues:1:2: executing \"issues\" at <nil>: nil is not a command"},
          // Assigning to a name never declared is found when it runs.
          {"{{$x = 1}}", "EXEC: template: issues:1:2: executing \"issues\" at <$x>: undefined variable: $x"},
          {"{{1 2}}", "EXEC: template: issues:1:2: executing \"issues\" at <1 2>: can't give argument to non-function 1"},
          {"{{and}}", "EXEC: template: issues:1:2: executing \"issues\" at <and>: wrong number of args for and: want at "
                      "least 1 got 0"},
          {"{{slice . 2 1}}", "EXEC: template: issues:1:2: executing \"issues\" at <slice . 2 1>: error calling slice: "
                              "invalid slice index: 2 > 1"},
          {"{{index . \"k\"}}", "EXEC: template: issues:1:2: executing \"issues\" at <index . \"k\">: error calling "
                                "index: cannot index slice/array with type string"},
          {"{{define \"d\"}}{{.X}}{{end}}{{template \"d\" 1}}", "EXEC: template: issues:1:16: executing \"d\" at "
                                                                "<.X>: can't evaluate field X in type int"},
          {"{{printf 1}}", "EXEC: template: issues:1:2: executing \"issues\" at <printf 1>: error calling printf: wrong "
                           "type for value; expected string; got int"},
          {"{{9223372036854775808}}", "EXEC: template: issues:1:2: executing \"issues\" at <9223372036854775808>: "
                                      "9223372036854775808 overflows int"},
      },
      issues());
  // Output written before the failure stays.
  EXPECT_EQ(run("abc{{range .}}{{.Number}} {{end}}{{index . 9}}def", issues()),
            "abc12 7 3 EXEC: template: issues:1:35: executing \"issues\" at <index . 9>: error calling index: index out "
            "of range: 9");
}

TEST(Template, StreamsToSink) {
  // No function map is passed, so this relies on index being built in. The loop succeeds and the
  // unknown field then fails, which leaves output pending at the moment of the error.
  auto t = Template::parse("issues", "{{range .}}{{.Number}},{{end}}{{(index . 0).Nope}}");
  ASSERT_TRUE(t.ok());
  std::string got;
  int calls = 0;
  // The sink overload receives pieces of text instead of filling a string. The lambda joins them
  // and counts the calls.
  auto st = t->execute([&](std::string_view s) { got += s; ++calls; }, issues());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(got, "12,7,3,");
  // The six small writes are collected and handed over in one call, and this happens even though
  // execution failed.
  EXPECT_EQ(calls, 1);

  // Large output arrives in several pieces, all of it.
  Value::List many(5000, Value("0123456789"));
  // 5000 items of ten bytes make 50000 bytes, enough that the output is not held back as a single
  // piece.
  auto big = Template::parse("big", "{{range .}}{{.}}{{end}}");
  ASSERT_TRUE(big.ok());
  std::string all;
  // The counter still holds the call from the first half and would distort the check below.
  calls = 0;
  ASSERT_TRUE(big->execute([&](std::string_view s) { all += s; ++calls; }, Value::list(many)).ok());
  EXPECT_EQ(all.size(), 50000u);
  EXPECT_GT(calls, 1);
}

TEST(Template, RunawayTemplatesStop) {
  // Endless recursion stops with an error instead of overflowing the stack.
  const char* endless = R"({{define "r"}}{{template "r" .}}{{end}}{{template "r" .}})";
  std::string stopped = run(endless, Value(1));
  // Two endings are accepted because either the stack or the default depth limit may be reached
  // first, depending on the stack available. Column 25 is the template name inside the definition
  // of "r", 14 characters of define plus 11 of the call.
  EXPECT_TRUE(stopped.starts_with("EXEC: template: issues:1:25: executing \"r\" at <{{template \"r\" .}}>: "))
      << stopped;
  EXPECT_TRUE(stopped.ends_with("exceeds the stack") || stopped.ends_with("exceeded maximum template depth (100000)"))
      << stopped;
  // Template calls count towards the depth limit.
  ExecOptions shallow;
  // This limit is low enough to be hit before the stack runs out, so the full message can be
  // compared.
  shallow.maxDepth = 1000;
  EXPECT_EQ(run(endless, Value(1), shallow),
            "EXEC: template: issues:1:25: executing \"r\" at <{{template \"r\" .}}>: exceeded maximum template depth "
            "(1000)");
  // Blocks nested inside do not: 600 calls, each inside an if, render.
  const char* countdown = R"({{define "r"}}{{if .}}{{template "r" (slice . 1)}}{{else}}done{{end}}{{end}})"
                          R"({{template "r" .}})";
  // Each call drops one byte, so the 601st sees the empty string, which is false, and prints
  // "done". This also shows that the depth allowed by default is enough for ordinary recursion.
  EXPECT_EQ(run(countdown, Value(std::string(600, 'x'))), "done");

  // Exponential fan-out within the depth limit runs out of work budget.
  ExecOptions small;
  // Each call makes two more until the text is 40 bytes long. Nesting stays near 40, far below the
  // depth limit, but the calls would number around 2 to the power of 40, so a limit on the total
  // steps has to end it.
  small.maxSteps = 100000;
  const char* fanOut = R"({{define "r"}}{{if lt (len .) 40}}{{template "r" (print . "x")}}{{template "r" (print . "y")}})"
                       R"({{end}}{{end}}{{template "r" ""}})";
  // Searches for the message instead of comparing the whole text, since the position where the
  // budget runs out is not the point here.
  EXPECT_NE(run(fanOut, Value(), small).find("exceeded maximum template work (100000 steps)"), std::string::npos);

  // Output (and text built by functions) is bounded as well.
  ExecOptions tight;
  // Ten items padded to 1,000,000 bytes each would give ten million, over three times this limit.
  tight.maxBytes = 3'000'000;
  std::string r = run(R"({{range .}}{{printf "%1000000d" 1}}{{end}})", Value::list(Value::List(10, Value(1))), tight);
  EXPECT_NE(r.find("exceeded maximum template output (3000000 bytes)"), std::string::npos);
  // Leaves room for the limit itself, one more item of a million bytes, and the error text.
  EXPECT_LE(r.size(), 4'200'000u);
  // Nothing is printed here, so counting output alone would miss it. The text starts at 1000 bytes
  // and doubles on each step; the twelfth doubling would make 4,096,000, past the limit, and forty
  // would need far more memory than a machine has.
  std::string doubling = "{{$x := printf \"%1000d\" 1}}";
  for (int i = 0; i < 40; ++i) doubling += "{{$x = print $x $x}}";
  EXPECT_NE(run(doubling, Value(), tight).find("exceeded maximum template output"), std::string::npos);

  // Nesting in the text itself is limited only by the stack it needs.
  std::string parens = "{{" + std::string(400, '(') + "1" + std::string(400, ')') + "}}";
  // Moderate nesting has to keep working, so a depth guard in the parser must not be set below
  // this.
  EXPECT_EQ(run(parens, Value()), "1");
  std::string ifs;
  // Opens 350 blocks, with the loop further down adding a matching end for each; one missing end
  // would turn this into a parse error.
  for (int i = 0; i < 350; ++i) ifs += "{{if 1}}";
  ifs += "deep";
  for (int i = 0; i < 350; ++i) ifs += "{{end}}";
  EXPECT_EQ(run(ifs, Value()), "deep");
  // Nesting this deep has to come back as a parse error; a parser that simply recursed could
  // overflow the stack and end the test program.
  std::string absurd = "{{" + std::string(200000, '(') + "1" + std::string(200000, ')') + "}}";
  EXPECT_EQ(run(absurd, Value()), "PARSE: template: issues:1: max nesting depth exceeded");
}

}  // namespace
}  // namespace qv::tmpl
