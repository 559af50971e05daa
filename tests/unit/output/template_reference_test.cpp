// Templates checked against the reference: every expected output below was
// produced by Go 1.19's text/template, rendering the same text over the same
// issues (decoded from kReferenceIssues into equivalent Go types, with upper, lower,
// trunc, json and time defined as this program defines them, TZ=UTC). A case
// that fails there must fail here too, after the same partial output; error
// texts are not compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/records/records.h"
#include "output/issue_list_printer.h"
#include "term/iostreams.h"

namespace qv::output {
namespace {

// The expected strings lean on what each issue leaves out. The first has a user, a milestone, an
// assignee and two labels, but no closed_at. The second has empty assignees and labels and no
// milestone. The third has no user, milestone, assignees or labels, an empty title and a null
// updated_at. An empty array and an absent one stay distinct: {{eq .Labels nil}} gives false,
// false, true over the list. The first created_at is 08:00 at +08:00, so its UTC hour is 0, which
// counts as false in if, with, and, or.
constexpr const char* kReferenceIssues = R"([
  {"id": 101, "number": "1", "title": "Crash on <start> & exit", "body": "line one\nline \"two\"", "state": "open",
   "html_url": "https://q.test/o/r/issues/1",
   "user": {"id": 1, "login": "alice", "name": "Alice A"},
   "assignees": [{"id": 2, "login": "bob"}],
   "labels": [{"id": 5, "name": "bug", "color": "d73a4a"}, {"id": 6, "name": "ui", "color": "00ff00", "description": "Interface"}],
   "milestone": {"id": 9, "number": 2, "title": "v1", "state": "open", "due_on": "2024-06-01"},
   "created_at": "2024-03-01T08:00:00+08:00", "updated_at": "2024-03-05T22:07:09.75+08:00",
   "comments": 3, "private": "true"},
  {"id": 102, "number": "2", "title": "Ünïcode ✓ title", "state": "closed",
   "user": {"id": 2, "login": "bob"}, "assignees": [], "labels": [],
   "created_at": "2023-12-31T23:59:59Z", "updated_at": "2024-01-01T00:00:00Z",
   "closed_at": "2024-01-02T03:04:05-05:00", "comments": 0},
  {"id": 103, "number": "10", "title": "", "state": "open",
   "created_at": "2020-02-29T12:00:00Z", "updated_at": null, "comments": 12, "security_hole": "yes"}
])";

// One row of the tables below, filled by position: the template, the output, then whether it
// fails. Rows carry no name, so the template text is what identifies a row in a failure message.
// Since this is a plain aggregate, a row that left off the last value would still compile and
// would count as one that succeeds.
struct ReferenceCase {
  const char* text;
  // These are bytes, not always valid UTF-8. slice counts bytes, so {{slice .Title 1 3}} takes
  // "ra" from "Crash" and then \x9c and n from the second title, whose first letter is the two
  // bytes \xc3\x9c; the row therefore wants "ra\x9cn". A \x escape in C++ takes in as many hex
  // digits as follow it, so a literal must be closed and reopened before a character such as c or
  // 1: \xaf""code and \x0f""1 are written that way, and joining them would change or break the
  // string.
  const char* want;
  // True both for a text that yields no printer and for one that stops while printing; the row
  // does not say which. What counts is the actions that are reached. {{$x = 1}} alone fails, as $x
  // was not declared, but {{if false}}{{$x = 1}}{{end}}ok is expected to print ok. The data
  // matters as much: {{index .Title 0}} works on the first two titles and fails on the empty
  // third, so that row is marked as failing.
  bool fails;
};

// Decodes the issues once, then gives each row a printer and a stream of its own, so that rows
// share nothing but the constant list. A row passes in one of two ways: no printer is made and the
// row expects a failure with no output, or the printer runs and both its output and its status
// match. The checks on a row are independent, so a wrong text and a wrong status are reported
// together.
void expectLikeReference(const std::vector<ReferenceCase>& cases) {
  // The raw literal leaves \n and \" for the JSON decoder, so the first body becomes two lines
  // with real quotes, 19 bytes in all. That is why {{trunc .Body 40}} returns the whole of it and
  // {{trunc .Body 2}} gives "li". The numbers of the issues are JSON strings and stay text: {{len
  // .Number}} gives 1, 1 and 2, and {{lower .Number}} accepts them.
  auto issues = api::decodeListText<api::Issue>(kReferenceIssues);
  // The next line reads the decoded list, so a failed decode has to end the function here; an
  // EXPECT would carry on and read a value that does not exist. The ASSERT macros of gtest return
  // from the enclosing function, which is why this helper has to return void. The streamed message
  // is evaluated only when the check fails, so error() is not called on a good result.
  ASSERT_TRUE(issues.ok()) << issues.error().message();
  // The order and the number of issues are part of the expected strings. {{range $i, $e :=
  // .}}|{{end}} wants exactly three bars, and {{index . 2}} has to be the issue without a user.
  // The position is also used as a condition: in {{if and $i .CreatedAt.UTC.Hour}} the first issue
  // gives $i = 0 and skips the branch, and the second gives 1 and 23 and enters it. An issue added
  // at either end would therefore change the result of a great many rows.
  const std::vector<api::Issue> list(issues->begin(), issues->end());
  // The checks in this loop are EXPECTs, so one bad row does not hide the rows after it. They all
  // report the same few source lines whichever row went wrong, so each check also streams c.text;
  // without it a failure could not be traced to its row. A text may occur twice in a table, as
  // {{range $i, $e := .}}-{{end}} does, and then both rows want the same result.
  for (const ReferenceCase& c : cases) {
    // Only the template text differs between rows; the two words before it and the null pointer
    // after it are fixed, so a change in output can be put down to the text. The printer is built
    // inside the loop so that nothing declared by one template is still there for the next. Rows
    // like {{$x = 1}} and {{if true}}{{$z := 1}}{{end}}{{$z = 2}} expect a failure precisely
    // because no declaration is in scope within their own text.
    auto printer = newIssueListPrinter("simple", "absolute", c.text, nullptr);
    // Without a printer there is neither a stream nor a status to look at, so this branch makes
    // the same two checks from the row alone. The stage at which a text is refused is not itself
    // tested: a row that wants a failure and an empty output, such as {{$x = 1}}, passes whether
    // it ends here or in print before anything is written.
    if (!printer) {
      // A missing printer is right only for a row marked as failing. The row with {{0x_1F}} and
      // {{0b_101}} wants 31 and 5, for example, so if those literals were not accepted it would be
      // reported here, along with the printer's message. That message is only shown to the reader.
      // It can be read without a further test, since the lack of a printer is what led into this
      // branch.
      EXPECT_TRUE(c.fails) << c.text << "\n" << printer.error().message();
      // Nothing has been printed at this point, so the row must not expect any output. This
      // catches an error raised too early: {{lower .Number}}{{ge false .Body}} wants "1" and then
      // a failure, so refusing that text up front would satisfy the check above but not this one.
      // The std::string makes the comparison go by content; two const char pointers would be
      // compared by address.
      EXPECT_EQ(std::string(c.want), "") << c.text;
      // The code below dereferences the printer, so a row without one must not reach it.
      continue;
    }
    // A new stream for each row keeps the outputs apart. The first two hand-written rows want
    // "1|2|10|" and "1|210"; with one stream for the whole loop the second check would see
    // "1|2|10|1|210" and fail, and so would the rows after it.
    StringOutStream out;
    // The printer gets the whole list in one call, so the dot at the top of a template is the list
    // and not an issue. Hence the rows either loop with {{range .}} or pick an issue with {{index
    // . 0}}. The status is kept and not asserted on the spot, because a run that fails may still
    // have written output that has to be compared.
    Status st = printer->print(out, list);
    // This runs for failed prints too, so what was written before the error must be there and
    // nothing after it. {{json .User}}{{len .Title}}{{slice .Title 2 3}} gets through the first
    // two issues; on the third it writes null and 0, and then the slice of an empty title fails,
    // so the wanted text ends in "null0". The comparison is exact, with no allowance for a line
    // end: a loop that prints one bar per issue wants "|||" and no more.
    EXPECT_EQ(out.str(), c.want) << c.text;
    // The flag is checked both ways, so a template that prints the right text but ends without the
    // expected error is caught as well. {{index .Title 0}} shows the need: it writes 67 for C and
    // 195 for the first byte of the second title, then has to fail on the empty third one. If the
    // error were lost, the output would still be "67195". Because the check can trip on a run that
    // succeeded, the message is read only when st holds an error.
    EXPECT_EQ(!st.ok(), c.fails) << c.text << "\n" << (st.ok() ? "" : st.error().message());
  }
}

// The first two rows pin down a difference that is easy to lose in the range code. Both put a jump
// in the else part of the inner range, which runs for issues 2 and 10 as they have no labels. A
// break there ends only the inner range, so the bar after it is still printed: "1|2|10|". A
// continue there goes on to the next round of the outer range and skips the bar: "1|210". In the
// third row the break sits in the inner body, so the name bug is not printed and the loop never
// gets to ui.
TEST(TemplateReference, HandWrittenCases) {
  // Absent times come in two forms. The null updated_at of the third issue is a zero time, which
  // can be used: its year is 1, its Unix value -62135596800, and IsZero is true. Its absent
  // closed_at is nil, so calling Year on it fails. Lists compare only while one side is nil: empty
  // against nil is false, nil against nil is true, and two lists with labels are an error.
  // Indexing a string gives a byte, so {{index "hi" 1}} is 105, which %c prints as i, %x as 69,
  // and %s reports as a wrong type.
  expectLikeReference({
      {"{{range .}}{{.Number}}{{range .Labels}}{{else}}{{break}}{{end}}|{{end}}", "1|2|10|", false},
      {"{{range .}}{{.Number}}{{range .Labels}}{{else}}{{continue}}{{end}}|{{end}}", "1|210", false},
      {"{{range .}}{{range .Labels}}{{if eq .Name \"bug\"}}{{break}}{{end}}{{.Name}}{{end}}{{.Number}};{{end}}", "1;2;10;", false},
      {"{{range .}}{{.CreatedAt.Format \"2006-01-02\"}} {{.CreatedAt.Year}} {{.CreatedAt.Month}} {{.CreatedAt.Day}};{{end}}", "2024-03-01 2024 March 1;2023-12-31 2023 December 31;2020-02-29 2020 February 29;", false},
      {"{{range .}}{{.UpdatedAt.Hour}}:{{.UpdatedAt.Minute}}:{{.UpdatedAt.Second}} {{.UpdatedAt.Unix}} {{.UpdatedAt.IsZero}};{{end}}", "22:7:9 1709647629 false;0:0:0 1704067200 false;0:0:0 -62135596800 true;", false},
      {"{{range .}}{{.CreatedAt.Weekday}} {{.CreatedAt.YearDay}} {{.CreatedAt.UTC}} {{.CreatedAt.UTC.Hour}};{{end}}", "Friday 61 2024-03-01 00:00:00 +0000 UTC 0;Sunday 365 2023-12-31 23:59:59 +0000 UTC 23;Saturday 60 2020-02-29 12:00:00 +0000 UTC 12;", false},
      {"{{range .}}{{.CreatedAt.Format \"Mon Jan _2 15:04:05.000 -0700 MST 2006\"}}|{{.UpdatedAt.Format \"3:04PM Z07:00 .999\"}};{{end}}", "Fri Mar  1 08:00:00.000 +0800 +0800 2024|10:07PM +08:00 .75;Sun Dec 31 23:59:59.000 +0000 UTC 2023|12:00AM Z ;Sat Feb 29 12:00:00.000 +0000 UTC 2020|12:00AM Z ;", false},
      {"{{with index . 0}}{{printf \"%d %v %s %02d\" .CreatedAt.Month .CreatedAt.Month .CreatedAt.Weekday .CreatedAt.Month}}{{end}}", "3 March Friday 03", false},
      {"{{with index . 0}}{{\"2006/01/02\" | .CreatedAt.Format}} {{eq .CreatedAt.Month 3}} {{.CreatedAt.Month | printf \"%q\"}}{{end}}", "2024/03/01 true \"March\"", false},
      {"{{with index . 2}}{{.UpdatedAt.IsZero}} {{.UpdatedAt.Year}} {{.UpdatedAt.Month}} {{.UpdatedAt.Format \"2006-01-02 15:04\"}} {{.UpdatedAt.Weekday}} {{.UpdatedAt.Unix}} {{.UpdatedAt.UTC}}{{end}}", "true 1 January 0001-01-01 00:00 Monday -62135596800 0001-01-01 00:00:00 +0000 UTC", false},
      {"{{with index . 1}}{{.ClosedAt.Format \"Jan 2, 2006 at 3:04pm (MST)\"}} {{.ClosedAt.UTC.Day}} {{.ClosedAt.YearDay}}{{end}}", "Jan 2, 2024 at 3:04am (-0500) 2 2", false},
      // An action prints the record behind a pointer; a function's argument,
      // and a pointer inside a printed value, keep the pointer's form.
      {"{{(index . 0).Milestone}}|{{print (index . 0).Milestone}}|{{(index . 0).Milestone | printf \"%v\"}}", "{9 2 v1  open 2024-06-01}|&{9 2 v1  open 2024-06-01}|&{9 2 v1  open 2024-06-01}", false},
      {"{{with index . 0}}{{.Milestone}}{{end}}|{{(index . 2).Milestone}}", "{9 2 v1  open 2024-06-01}|<nil>", false},
      {"{{(index . 0).CreatedAt.Format}}", "", true},
      {"{{(index . 0).CreatedAt.Year 1}}", "", true},
      {"{{(index . 2).ClosedAt.Year}}", "", true},
      {"{{$t := (index . 0).CreatedAt}}{{$t.UTC.Format \"15:04\"}} {{$t.Format \"2006-01-02T15:04:05Z07:00\"}} {{(index . 1).CreatedAt.Format \"2006-01-02T15:04:05Z07:00\"}}", "00:00 2024-03-01T08:00:00+08:00 2023-12-31T23:59:59Z", false},
      {"{{printf \"%T %T %T %T\" (index . 0).Comments (index . 0).CreatedAt.Year (index . 0).CreatedAt.Month (index . 0).CreatedAt.IsZero}}", "int int time.Month bool", false},
      {"{{0x1_F}} {{0x_1F}} {{0b_101}} {{0o_17}} {{0_17}} {{0_0}} {{1_000}} {{-0x_1F}}", "31 31 5 15 15 0 1000 -31", false},
      {"{{0x__1F}}", "", true},
      {"{{1__0}}", "", true},
      {"{{$a := index . 0}}{{eq (index $a.Labels 0) (index $a.Labels 0)}} {{eq (index $a.Labels 0) (index $a.Labels 1)}} {{ne (index $a.Labels 0) (index $a.Labels 1)}}", "true false true", false},
      {"{{$a := index . 0}}{{eq $a.User $a.User}} {{eq $a.Milestone $a.Milestone}} {{eq $a.User (index . 1).User}} {{eq (index . 2).User nil}} {{eq $a.User nil}}", "true true false true false", false},
      {"{{range .}}{{eq .Labels nil}} {{ne .Labels nil}};{{end}}", "false true;false true;true false;", false},
      {"{{eq (index . 1).Labels (index . 2).Labels}} {{eq (index . 2).Labels (index . 2).Assignees}}", "false true", false},
      {"{{eq (index . 0).Labels (index . 0).Labels}}", "", true},
      {"{{eq (index . 0).User (index . 0).Milestone}}", "false", false},
      {"{{eq (index $.Labels 0) 1}}", "", true},
      {"{{eq (index (index . 0).Labels 0) (index (index . 0).Assignees 0)}}", "false", false},
      {"{{eq (index . 0) (index . 0)}}", "", true},
      {"{{if false}}{{$x = 1}}{{end}}ok", "ok", false},
      {"{{define \"unused\"}}{{$y = 2}}{{end}}ok", "ok", false},
      {"{{$x = 1}}", "", true},
      {"{{if true}}{{$z := 1}}{{end}}{{$z = 2}}", "", true},
      {"{{printf \"%#g|%#g|%#.3g|%#e|%#f|%#.0f|%#v\" 1.0 0.0 2.5 1.0 3.0 2.0 1.5}}", "1.00000|0.00000|2.50|1.000000e+00|3.000000|2.|1.5", false},
      {"{{printf \"%x|%X|%b|%.2x|%#x|%x|%x\" 1.5 -0.1 1.0 1.0 1.5 0.0 1e300}}", "0x1.8p+00|-0X1.999999999999AP-04|4503599627370496p-52|0x1.00p+00|0x1.8000p+00|0x0p+00|0x1.7e43c8800759cp+996", false},
      {"{{printf \"%.5U|%U|%#U|%08U|%.3U|%-8U|\" 65 65 65 65 65 65}}", "U+00041|U+0041|U+0041 'A'|  U+0041|U+0041|U+0041  |", false},
      {"{{printf \"%T|%T|%T|%T|%T|%T|%5T|%.2T\" (index . 0).Comments \"s\" 1.5 true nil (index . 0).Title 1 \"abc\"}}", "int|string|float64|bool|<nil>|string|  int|st", false},
      {"{{printf \"%s|%d|%c|%v|%x\" (index \"hi\" 1) (index \"hi\" 1) (index \"hi\" 1) (index \"hi\" 1) (index \"hi\" 1)}}", "%!s(uint8=105)|105|i|105|69", false},
      {"{{printf \"%T\" (index \"hi\" 0)}} {{index \"hi\" 0}} {{eq (index \"hi\" 0) 104}}", "uint8 104 true", false},
      {"{{printf \"%q\" \"\xcd\xb8|\xd8\x80|\xd8\x9c|\xf3\xa0\x81\x81|\xc2\xad|\xe2\x80\x8b|\xe2\x80\xa8|\xe3\x80\x80|\xef\xbb\xbf|\xf0\x9f\x98\x80|\xc3\xa9\"}}", "\"\\u0378|\\u0600|\\u061c|\\U000e0041|\\u00ad|\\u200b|\\u2028|\\u3000|\\ufeff|\xf0\x9f\x98\x80|\xc3\xa9\"", false},
      {"{{js \"\xcd\xb8|\xd8\x80|\xd8\x9c|\xf3\xa0\x81\x81|\xc2\xad|\xe2\x80\x8b|\xe2\x80\xa8|\xc3\xa9\"}}", "\\u0378|\\u0600|\\u061C|\\uE0041|\\u00AD|\\u200B|\\u2028|\xc3\xa9", false},
      {"{{printf \"%+q\" \"\xc3\xa9\xd8\x80\"}}", "\"\\u00e9\\u0600\"", false},
      {"{{$\xe3\x80\x85 := 1}}{{$\xe3\x80\x85}} {{$\xc2\xaa := 2}}{{$\xc2\xaa}} {{$\xe0\xb9\x90 := 3}}{{$\xe0\xb9\x90}}", "1 2 3", false},
      {"{{$\xc2\xb2 := 1}}", "", true},
      {"{{$x\xcc\x81 := 1}}", "", true},
      {"{{or 0 nil}}|{{and 1 nil}}|{{html nil}}|{{urlquery 1 nil}}|{{js nil}}|{{print nil}}|{{printf \"%v\" nil}}|{{html (index . 2).User}}", "<no value>|<no value>|&lt;no value&gt;|1%3Cno+value%3E|\\u003Cno value\\u003E|<nil>|<nil>|&lt;nil&gt;", false},
      {"{{or 0 (index . 2).User}}|{{(index . 2).Milestone}}|{{index (index . 0).Labels 0 | print}}", "<nil>|<nil>|{5 bug d73a4a }", false},
      {"{{range (index . 2).Milestone}}x{{else}}none{{end}}", "", true},
      {"{{range (index . 2).Labels}}x{{else}}none{{end}}|{{range (index . 1).Labels}}x{{else}}empty{{end}}", "none|empty", false},
  });
}

// Random templates from a seeded generator (seed 20261214) over fields, time
// methods, literals, printf verbs and flags, comparisons, the escapers and the
// program's functions, inside if, with, range, break and continue.
TEST(TemplateReference, GeneratedCases) {
  // Results run together here, so a wanted string is best read issue by issue. In "int1bugui<
  // U+00092024|" the parts are the type of the hour, the number 1, both label names, the 9 seconds
  // as U+0009 padded to eight columns, the year 2024 and the bar. Several rows rest on trunc
  // leaving a text whole for a limit of 0 or -1, or one beyond its length: "abcdefgh" comes back
  // entire for 0, -1 and 40. In others a number stands for its source form: 'a' prints as 97,
  // 0b1_01 as 5 and 0x1p-2 as 0.25.
  expectLikeReference({
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{else}}{{continue}}{{end}}{{end}}", "bug", false},
      {"{{range $i, $e := .}}{{or 0b1_01 .CreatedAt.Month}}{{with .HTMLURL}}{{.}}{{else}}-{{end}}{{end}}", "5https://q.test/o/r/issues/15-5-", false},
      {"{{range $i, $e := .}}{{and true .CreatedAt.UTC.Hour}}{{$v := gt (printf \" %#c %+.1v\" .CreatedAt.Year .User.Login) \"\\u0600\"}}{{$v}}{{end}}", "0false23false12", true},
      {"{{range $i, $e := .}}{{if slice .Body 0 5}}{{trunc \"abcdefgh\" 40}}{{end}}{{end}}", "abcdefgh", true},
      {"{{range $i, $e := .}}-{{urlquery .CreatedAt.UTC.Hour -7}} {{end}}", "-0+-7 -23+-7 -12+-7 ", false},
      {"{{range $i, $e := .}}-{{$v := js (index \"hello\" 2) .Body}}{{$v}}{{end}}", "-108line one\\u000Aline \\\"two\\\"-108-108", false},
      {"{{range $i, $e := .}}{{printf \" %5.2U<%#c\" .UpdatedAt.Unix 0o17}}{{len .Assignees}}{{end}}", " U+65E7270D<\x0f""1 U+65920080<\x0f""0 U+FFFFFFF1886E0900<\x0f""0", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}}{{$v := not 1}}{{$v}}{{if not .SecurityHole}}\n{{with (index .Labels 0).Name}}{{printf \"%v\" .}}{{else}}-{{end}}{{eq .UpdatedAt.Minute (.CreatedAt.Month | urlquery)}}{{end}}{{end}}", "bugfalse\nbug", true},
      {"{{range $i, $e := .}}-{{end}}", "---", false},
      {"{{range $i, $e := .}}{{urlquery .UpdatedAt.IsZero (index .Labels 0).Name}}{{with .Body}}{{.}}{{else}}-{{end}}{{end}}", "falsebugline one\nline \"two\"", true},
      {"{{range $i, $e := .}};{{end}}", ";;;", false},
      {"{{range $i, $e := .}}{{with .Milestone.Number}}{{printf \"%v\" .}}{{else}}-{{end}}{{end}}", "2", true},
      {"{{range $i, $e := .}}{{or \"\" .CreatedAt.Day}}{{end}}", "13129", false},
      {"{{range $i, $e := .}}{{if and $i .CreatedAt.UTC.Hour}}{{with .Title}}[{{.}}]{{else}}-{{end}}{{$v := len .Labels}}{{$v}}{{not (index .Labels 0).Name}}{{end}}{{js .SecurityHole .State}}{{end}}", "open[\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title]0", true},
      {"{{range $i, $e := .}}{{if len .Number}}{{upper .Title}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{end}}{{trunc .Title -1}}{{end}}{{$v := gt $i .CreatedAt.Month}}{{$v}}{{end}}", "CRASH ON <START> & EXITuiCrash on <start> & exitfalse\xc3\x9cN\xc3\x8f""CODE \xe2\x9c\x93 TITLE\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 titlefalsefalse", false},
      {"{{range $i, $e := .}}{{if json .ClosedAt}}{{if or .UpdatedAt.Second .SecurityHole}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{end}}{{lower .State}}{{end}}{{end}}{{end}}", "uiopenopen", false},
      {"{{range $i, $e := .}}|{{printf \"[% T[%5.2c\" .CreatedAt.Year '\\n'}}-{{end}}", "|[int[    \n-|[int[    \n-|[int[    \n-", false},
      {"{{range $i, $e := .}}{{print .UpdatedAt.Unix .Title}}{{end}}", "1709647629Crash on <start> & exit1704067200\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title-62135596800", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$l.Name}}{{end}}{{end}}", "bugui", false},
      {"{{range $i, $e := .}}{{or (lower .Number) .UpdatedAt.IsZero}}{{$v := slice .Title 2 2}}{{$v}}{{end}}", "1210", true},
      {"{{range $i, $e := .}}{{$v := len .Title}}{{$v}}-{{end}}", "23-19-0-", false},
      {"{{range $i, $e := .}}-{{end}}", "---", false},
      {"{{range $i, $e := .}}{{with .Comments}}{{.}}{{else}}-{{end}}{{end}}", "3-12", false},
      {"{{range $i, $e := .}}{{with (index .Labels 0).Name}}[{{.}}]{{else}}-{{end}}{{end}}", "[bug]", true},
      {"{{range $i, $e := .}}{{eq .Number .UpdatedAt.Weekday}}{{println .CreatedAt.Year .UpdatedAt.Second}}|{{end}}", "", true},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}}{{end}}", "bug", false},
      {"{{range $i, $e := .}}{{lt 017 42}}{{with .Comments}}{{printf \"%v\" .}}{{else}}-{{end}}{{with .CreatedAt.UTC.Hour}}{{.}}{{else}}-{{end}}{{end}}", "true3-true-23true1212", false},
      {"{{range $i, $e := .}}{{gt \"\xc3\xa9\xe2\x9c\x93\" (slice .Body 1 5)}}{{end}}", "true", true},
      {"{{range $i, $e := .}}{{trunc .Body 40}}{{end}}", "line one\nline \"two\"", false},
      {"{{range $i, $e := .}}{{$v := slice .Title 2 5}}{{$v}}{{end}}", "ashn\xc3\xaf", true},
      {"{{range $i, $e := .}}{{with .Private}}[{{.}}]{{else}}-{{end}}{{slice \"hello\" 0 5}}{{println 017 (lt (trunc \"abcdefgh\" 3) `raw`)}}{{end}}", "[true]hello15 true\n-hello15 true\n-hello15 true\n", false},
      {"{{range $i, $e := .}}{{slice \"hello\" 1 2}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}}{{end}}", "ebugee", false},
      {"{{range $i, $e := .}}{{printf \"[%q\" ($i | html)}};{{end}}", "[\"0\";[\"1\";[\"2\";", false},
      {"{{range $i, $e := .}}{{slice \"hello\" 2 2}}{{ge 0o17 (.CreatedAt.Format \"2006-01-02 15:04 MST\")}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{with (.UpdatedAt.Format \"Jan _2 3:04:05.000PM -07:00\")}}{{.}}{{else}}-{{end}}{{end}}", "Mar  5 10:07:09.750PM +08:00Jan  1 12:00:00.000AM +00:00Jan  1 12:00:00.000AM +00:00", false},
      {"{{range $i, $e := .}}{{if slice \"hello\" 2 5}}{{$v := or .Milestone.Title \"a b\"}}{{$v}}{{not \"x\"}}{{else}}{{lower .State}}{{with .CreatedAt.Month}}[{{.}}]{{else}}-{{end}}{{end}}\n{{end}}", "v1false\n", true},
      {"{{range $i, $e := .}}-{{with .Body}}{{printf \"%v\" .}}{{else}}-{{end}}{{upper \"MiXed \xc3\xa9\"}}{{end}}", "-line one\nline \"two\"MIXED \xc3\x89--MIXED \xc3\x89--MIXED \xc3\x89", false},
      {"{{range $i, $e := .}}{{if len .Comments}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{else}}{{break}}{{end}}{{index .Assignees -1}}{{else}}{{$v := len .Assignees}}{{$v}}{{end}}{{range $j, $l := .Labels}}{{$l.Name}}{{else}}none{{end}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{len .Labels}}{{with .UpdatedAt.Minute}}{{.}}{{else}}-{{end}}{{with .ClosedAt.Hour}}{{.}}{{else}}-{{end}}{{end}}", "27", true},
      {"{{range $i, $e := .}}{{slice .Title 2 2}}{{index \"hello\" 1}}{{if ge .UpdatedAt.Second .CreatedAt.Month}}{{with .Milestone.Title}}[{{.}}]{{else}}-{{end}}{{$v := print 42 .UpdatedAt.Minute}}{{$v}}{{end}}{{end}}", "101[v1]42 7101", true},
      {"{{range $i, $e := .}}{{len .Comments}}{{upper .State}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{end}}|{{js .UpdatedAt.Second .SecurityHole}}{{end}}", "ui|9|0|0yes", false},
      {"{{range $i, $e := .}}{{slice \"hello\" 1 5}}{{end}}", "elloelloello", false},
      {"{{range $i, $e := .}}|{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}}{{.Title | js}}{{end}}", "|bugCrash on \\u003Cstart\\u003E \\u0026 exit|\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title|", false},
      {"{{range $i, $e := .}}{{not 'a'}}{{lower .State}}{{end}}", "falseopenfalseclosedfalseopen", false},
      {"{{range $i, $e := .}}{{html 0b1_01 .CreatedAt.UTC.Hour}}{{end}}", "5 05 235 12", false},
      {"{{range $i, $e := .}}{{trunc .Body -1}}{{ne .UpdatedAt.IsZero 1_000}}{{end}}", "line one\nline \"two\"", true},
      {"{{range $i, $e := .}}|{{$v := trunc \"abcdefgh\" -1}}{{$v}}{{end}}", "|abcdefgh|abcdefgh|abcdefgh", false},
      {"{{range $i, $e := .}}{{if time .UpdatedAt}}{{if index .Labels 1}}{{$v := not .ClosedAt.Hour}}{{$v}}{{.Number | print}}{{else}}{{eq 0x1p-2 0o17}}{{printf \"[%0f\" .HTMLURL}}{{end}}{{print .UpdatedAt.IsZero 1_000}}{{end}}\n{{end}}", "", true},
      {"{{range $i, $e := .}}{{js .Title (trunc \"abcdefgh\" 0)}}|{{end}}", "Crash on \\u003Cstart\\u003E \\u0026 exitabcdefgh|\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 titleabcdefgh|abcdefgh|", false},
      {"{{range $i, $e := .}}|{{end}}", "|||", false},
      {"{{range $i, $e := .}}{{or .Number 1e3}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}};{{end}}", "1bug;2;10;", false},
      {"{{range $i, $e := .}}{{$v := .CreatedAt.Year | len}}{{$v}}{{ge $i .User.Login}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$l.Name}}{{end}}{{slice \"hello\" 1 5}}{{end}}", "buguielloelloello", false},
      {"{{range $i, $e := .}}{{with (len .Labels)}}[{{.}}]{{else}}-{{end}}-{{printf \" %0d\" .CreatedAt.Day}}{{end}}", "[2]- 1-- 31-- 29", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$l.Name}}{{else}}{{continue}}{{end}}{{print (not (.CreatedAt.Format \"2006-01-02 15:04 MST\")) .User.Login}}{{end}}", "buguifalsealice", false},
      {"{{range $i, $e := .}}{{with (.CreatedAt.Format \"2006-01-02 15:04 MST\")}}{{printf \"%v\" .}}{{else}}-{{end}}{{len .Comments}}{{if js true (.UpdatedAt.Format \"Jan _2 3:04:05.000PM -07:00\")}}{{trunc .Title 3}}{{index .Labels 1}}{{else}}{{index .Labels -1}}{{slice .Body 0 5}}{{end}}{{end}}", "2024-03-01 08:00 +0800", true},
      {"{{range $i, $e := .}}{{$v := index .Title 0}}{{$v}}{{end}}", "67195", true},
      {"{{range $i, $e := .}}{{or 'a' \"x\"}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{end}}{{end}}", "97ui9797", false},
      {"{{range $i, $e := .}}|{{$v := lower .Number}}{{$v}}{{end}}", "|1|2|10", false},
      {"{{range $i, $e := .}}{{index .Title 0}}{{end}}", "67195", true},
      {"{{range $i, $e := .}}{{trunc .Body 2}}{{if len .Comments}}{{if trunc .Body 2}}{{time .Title}}{{urlquery \"<&>\" false}}{{end}}{{$v := json .User}}{{$v}}{{$v := js 0x_ff 1_000}}{{$v}}{{else}};{{trunc .Body 5}}\n{{end}}{{with (.UpdatedAt.Format \"Jan _2 3:04:05.000PM -07:00\")}}{{printf \"%v\" .}}{{else}}-{{end}}{{end}}", "li", true},
      {"{{range $i, $e := .}}{{and .CreatedAt.UTC.Hour (.CreatedAt.Format \"2006-01-02 15:04 MST\")}}{{range $j, $l := .Labels}}{{$l.Name}}{{else}}{{break}}{{end}}{{end}}", "0bugui2023-12-31 23:59 UTC2020-02-29 12:00 UTC", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$l.Name}}{{end}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{else}}{{break}}{{end}}{{end}}", "buguiui", false},
      {"{{range $i, $e := .}}{{$v := trunc \"abcdefgh\" 0}}{{$v}}{{end}}", "abcdefghabcdefghabcdefgh", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{end}}{{end}}", "0d73a4a100ff00", false},
      {"{{range $i, $e := .}}{{ge 0b1_01 (lt (index .Title 2) 42)}}{{end}}", "", true},
      {"{{range $i, $e := .}};{{with .Title}}{{.}}{{else}}-{{end}}\n{{end}}", ";Crash on <start> & exit\n;\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title\n;-\n", false},
      {"{{range $i, $e := .}}{{not `raw`}}{{end}}", "falsefalsefalse", false},
      {"{{range $i, $e := .}}{{$v := printf \"[%+s\" .UpdatedAt.Weekday}}{{$v}}{{and .Comments \"\"}}{{end}}", "[Tuesday[Monday0[Monday", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{else}}none{{end}}{{end}}", "bugnonenone", false},
      {"{{range $i, $e := .}}{{slice \"hello\" 2 3}}{{range $j, $l := .Labels}}{{$l.Name}}{{end}}{{end}}", "lbuguill", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}}{{end}}", "bug", false},
      {"{{range $i, $e := .}}{{if slice .Body 1 3}}{{not 0b1_01}}{{else}}{{not 0b1_01}}{{with (.CreatedAt.Format \"2006-01-02 15:04 MST\")}}{{.}}{{else}}-{{end}}{{end}}{{$v := json .Comments}}{{$v}}{{time .Milestone}}{{end}}", "false3&{9 2 v1  open 2024-06-01}", true},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$l.Name}}{{else}}{{break}}{{end}}{{end}}", "bugui", false},
      {"{{range $i, $e := .}}{{with .SecurityHole}}[{{.}}]{{else}}-{{end}}{{end}}", "--[yes]", false},
      {"{{range $i, $e := .}}{{with .CreatedAt.Year}}[{{.}}]{{else}}-{{end}}{{if trunc .Title 3}}{{with .Private}}[{{.}}]{{else}}-{{end}}{{else}}{{or 0x_ff (not \"\\u0600\")}}\n{{html `raw` .Body}}{{end}}{{end}}", "[2024][true][2023]-[2020]255\nraw", false},
      {"{{range $i, $e := .}}{{len .Labels}}{{if lower .Number}}{{gt 1 (len .Labels)}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{end}}{{else}}{{not 0b1_01}}{{$v := not 1e3}}{{$v}}{{slice \"hello\" 1 3}}{{end}}{{end}}", "2false0d73a4a100ff000true0true", false},
      {"{{range $i, $e := .}}{{not 2.5}}{{$v := upper \"MiXed \xc3\xa9\"}}{{$v}}{{end}}", "falseMIXED \xc3\x89""falseMIXED \xc3\x89""falseMIXED \xc3\x89", false},
      {"{{range $i, $e := .}}{{with .Number}}{{.}}{{else}}-{{end}}{{end}}", "1210", false},
      {"{{range $i, $e := .}}{{if upper .Title}}{{range $j, $l := .Labels}}{{$l.Name}}{{end}}|{{if or (len .Labels) 0x1p-2}}{{with .Body}}{{printf \"%v\" .}}{{else}}-{{end}}-{{else}}{{len .Comments}}{{end}}{{else}}{{upper .State}}{{if trunc .Title -1}}{{printf \"[%.3X%v\" 2.5 .UpdatedAt.IsZero}};{{end}}{{end}}{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}}{{end}}", "bugui|line one\nline \"two\"-bug|--OPEN", false},
      {"{{range $i, $e := .}} {{not 017}}{{$v := lower \"MiXed \xc3\xa9\"}}{{$v}}{{end}}", " falsemixed \xc3\xa9 falsemixed \xc3\xa9 falsemixed \xc3\xa9", false},
      {"{{range $i, $e := .}} {{end}}", "   ", false},
      {"{{range $i, $e := .}}{{if index .Labels -1}}{{eq .ClosedAt.Hour (len .Labels)}}{{$v := index .Labels -1}}{{$v}}{{slice \"hello\" 2 2}}{{else}}{{if trunc .Title 2}}{{$v := index .Title 2}}{{$v}}{{end}};{{slice \"hello\" 1 3}}{{end}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{with .CreatedAt.UTC.Hour}}[{{.}}]{{else}}-{{end}}{{end}}", "-[23][12]", false},
      {"{{range $i, $e := .}}{{if (len .Labels) | len}}{{$v := .ClosedAt.Hour | urlquery}}{{$v}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{else}}{{break}}{{end}}{{end}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{and -0.125 (len .Labels)}}{{with .UpdatedAt.Weekday}}{{printf \"%v\" .}}{{else}}-{{end}}{{if (len .Labels) | printf \"%v|\"}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{else}}none{{end}}{{end}}{{end}}", "2Tuesday0d73a4a100ff000Mondaynone0Mondaynone", false},
      {"{{range $i, $e := .}};{{if not .UpdatedAt.Unix}}{{time .Comments}}{{end}}{{index .Assignees 2}}{{end}}", ";", true},
      {"{{range $i, $e := .}};{{with .UpdatedAt.IsZero}}{{.}}{{else}}-{{end}}{{index .Assignees 0}}{{end}}", ";-{2 bob     };-", true},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$l.Name}}{{else}}{{break}}{{end}}{{slice \"hello\" 2 2}}{{end}}", "bugui", false},
      {"{{range $i, $e := .}}{{$v := time .Labels}}{{$v}}{{$v := js `raw` (or -0.125 (le 0o17 `raw`))}}{{$v}}{{$v := slice .Body 0 3}}{{$v}}{{end}}", "[{5 bug d73a4a } {6 ui 00ff00 Interface}]raw-0.125lin[]raw-0.125", true},
      {"{{range $i, $e := .}}{{and true 1e3}}|{{$v := ne (slice \"hello\" 2 2) .Body}}{{$v}}{{end}}", "1000|true1000|false1000|false", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{end}}{{end}}", "0d73a4a100ff00", false},
      {"{{range $i, $e := .}}{{if trunc .Body -1}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{else}}none{{end}}{{printf \"[%+q\" .CreatedAt.Month}}{{else}}{{if trunc \"abcdefgh\" 3}}{{printf \"%g\" .Private}} {{else}}{{js 0x1p-2 0x_ff}}{{printf \" %.3q\" -0.125}}{{with .SecurityHole}}{{printf \"%v\" .}}{{else}}-{{end}}{{end}}{{index \"hello\" -1}}{{$v := .ClosedAt.Hour | urlquery}}{{$v}}{{end}}{{len .Assignees}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{else}}{{break}}{{end}}{{end}}", "ui[\"March\"1ui%!g(string=) ", true},
      {"{{range $i, $e := .}}{{if printf \"%d<%#-8#v\" .CreatedAt.Month (len .Title)}}-{{with (len .Labels)}}[{{.}}]{{else}}-{{end}} {{end}}{{end}}", "-[2] -- -- ", false},
      {"{{range $i, $e := .}}{{len .Title}}{{printf \" %0d\" .Private}}{{end}}", "23 %!d(string=true)19 %!d(string=)0 %!d(string=)", false},
      {"{{range $i, $e := .}}{{printf \" % v\" true}}{{end}}", " true true true", false},
      {"{{range $i, $e := .}}\n{{with .Milestone.Number}}{{printf \"%v\" .}}{{else}}-{{end}}{{with .UpdatedAt.Unix}}{{.}}{{else}}-{{end}}{{end}}", "\n21709647629\n", true},
      {"{{range $i, $e := .}}{{with .User.Login}}{{printf \"%v\" .}}{{else}}-{{end}}{{end}}", "alicebob", true},
      {"{{range $i, $e := .}}\n{{urlquery (time .Comments) (or 1_000 (index .Labels 0).Name)}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{else}}{{break}}{{end}}{{end}}", "\n310000d73a4a100ff00\n01000\n121000", false},
      {"{{range $i, $e := .}}{{.SecurityHole | print}}{{end}}", "yes", false},
      {"{{range $i, $e := .}}{{with .UpdatedAt.Unix}}[{{.}}]{{else}}-{{end}}{{end}}", "[1709647629][1704067200][-62135596800]", false},
      {"{{range $i, $e := .}}{{index .Assignees -1}}-{{end}}", "", true},
      {"{{range $i, $e := .}}{{lower .Number}}{{ge false .Body}}{{len .Labels}}{{end}}", "1", true},
      {"{{range $i, $e := .}}{{ge (index .Title -1) -0.125}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{slice .Title 1 3}}{{end}}", "ra\x9cn", true},
      {"{{range $i, $e := .}}{{with (.CreatedAt.Format \"2006-01-02 15:04 MST\")}}{{.}}{{else}}-{{end}}{{slice .Title 0 5}}{{not 017}}{{end}}", "2024-03-01 08:00 +0800Crashfalse2023-12-31 23:59 UTC\xc3\x9cn\xc3\xaf""false2020-02-29 12:00 UTC", true},
      {"{{range $i, $e := .}}{{time .Milestone}}{{$v := (len .Title) | print}}{{$v}}{{end}}", "&{9 2 v1  open 2024-06-01}23<nil>19<nil>0", false},
      {"{{range $i, $e := .}}{{print .HTMLURL 0x_ff}}{{end}}", "https://q.test/o/r/issues/1255255255", false},
      {"{{range $i, $e := .}}{{json .ClosedAt}}{{len .Number}}{{not -7}}{{end}}", "null1false\"2024-01-02T03:04:05-05:00\"1falsenull2false", false},
      {"{{range $i, $e := .}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{end}}{{end}}", "ui", false},
      {"{{range $i, $e := .}}{{if time .Comments}}|{{else}}-{{index .Title 1}}{{end}}{{end}}", "|||", false},
      {"{{range $i, $e := .}}{{index .Labels 2}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{trunc .Body -1}}{{if printf \" %08b\" (not 0x_ff)}}{{with .User.Login}}[{{.}}]{{else}}-{{end}}{{$v := printf \"%+v\" .Title}}{{$v}} {{else}}{{printf \"%#U\" .HTMLURL}}{{end}} {{end}}", "line one\nline \"two\"[alice]Crash on <start> & exit  [bob]\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title  ", true},
      {"{{range $i, $e := .}}{{printf \"[%.3f%+.1b\" \"x\" 42}}{{end}}", "[%!f(string=x)+101010[%!f(string=x)+101010[%!f(string=x)+101010", false},
      {"{{range $i, $e := .}} {{urlquery .UpdatedAt.IsZero (not (slice .Body 0 2))}}{{end}}", " false+false ", true},
      {"{{range $i, $e := .}}{{js .User.Login 0x_ff}};{{$v := .Milestone.Number | urlquery}}{{$v}}{{end}}", "alice255;2bob255;", true},
      {"{{range $i, $e := .}}{{index .Labels 0}}{{end}}", "{5 bug d73a4a }", true},
      {"{{range $i, $e := .}}{{$v := upper \"MiXed \xc3\xa9\"}}{{$v}}{{end}}", "MIXED \xc3\x89MIXED \xc3\x89MIXED \xc3\x89", false},
      {"{{range $i, $e := .}}\n|{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{else}}{{break}}{{end}}{{end}}", "\n|ui\n|\n|", false},
      {"{{range $i, $e := .}}{{len .Labels}}{{with .UpdatedAt.Unix}}{{.}}{{else}}-{{end}}{{with .Milestone.Number}}[{{.}}]{{else}}-{{end}}{{end}}", "21709647629[2]01704067200", true},
      {"{{range $i, $e := .}}{{printf \"[%08U\" .CreatedAt.Day}}{{if index .Assignees 2}}{{urlquery .User.Login .User.Login}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{else}}none{{end}}{{slice .Title 2 5}}{{else}}{{with .Title}}{{printf \"%v\" .}}{{else}}-{{end}}{{len .Title}}{{if printf \"<%-6U%08v\" (trunc .Body 2) (ne .UpdatedAt.IsZero 42)}} {{if and .UpdatedAt.Minute \"\xc3\xa9\xe2\x9c\x93\"}}{{len .Labels}}{{printf \"[%5.2T[%.0+v\" (index .Labels 0).Name 1_000}}{{else}}{{index .Labels 1}}{{end}}{{with .UpdatedAt.IsZero}}{{printf \"%v\" .}}{{else}}-{{end}}{{end}}{{end}}{{printf \"%T\" \"x\"}}{{end}}", "[  U+0001", true},
      {"{{range $i, $e := .}}{{$v := println .UpdatedAt.Unix (.Milestone.Number | html)}}{{$v}}{{end}}", "1709647629 2\n", true},
      {"{{range $i, $e := .}}{{len .Assignees}}{{$v := and (len .Labels) .CreatedAt.UTC.Hour}}{{$v}}{{end}}", "100000", false},
      {"{{range $i, $e := .}}{{slice .Body 2 3}}{{end}}", "n", true},
      {"{{range $i, $e := .}}|{{$v := index \"hello\" -1}}{{$v}}{{end}}", "|", true},
      {"{{range $i, $e := .}}{{$v := json .ClosedAt}}{{$v}}{{slice \"hello\" 1 5}}{{$v := index .Assignees 1}}{{$v}}{{end}}", "nullello", true},
      {"{{range $i, $e := .}}{{with .Milestone.Number}}[{{.}}]{{else}}-{{end}}{{end}}", "[2]", true},
      {"{{range $i, $e := .}}{{upper \"MiXed \xc3\xa9\"}}{{end}}", "MIXED \xc3\x89MIXED \xc3\x89MIXED \xc3\x89", false},
      {"{{range $i, $e := .}}{{if (len .Title) | len}}{{index .Assignees 1}} {{$v := printf \"%5.2x[%5.2o\" (trunc .Title 3) 0o17}}{{$v}}{{end}}{{if and (index .Labels 0).Name .Milestone.Number}}\n{{end}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{not .ClosedAt.Hour}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{len .Title}}{{end}}", "23190", false},
      {"{{range $i, $e := .}}{{with .CreatedAt.Month}}{{.}}{{else}}-{{end}}{{end}}", "MarchDecemberFebruary", false},
      {"{{range $i, $e := .}}{{with .ClosedAt.Hour}}{{.}}{{else}}-{{end}}{{end}}", "", true},
      {"{{range $i, $e := .}}\n\n{{range $j, $l := .Labels}}{{if $j}}{{break}}{{end}}{{.Name}}{{end}}{{end}}", "\n\nbug\n\n\n\n", false},
      {"{{range $i, $e := .}}{{$v := .Title | len}}{{$v}};{{gt -0.125 .CreatedAt.Day}}{{end}}", "23;", true},
      {"{{range $i, $e := .}}{{printf \"<%.3X\" (not 2.5)}}-{{upper .Title}}{{end}}", "<%!X(bool=false)-CRASH ON <START> & EXIT<%!X(bool=false)-\xc3\x9cN\xc3\x8f""CODE \xe2\x9c\x93 TITLE<%!X(bool=false)-", false},
      {"{{range $i, $e := .}};|{{and 2.5 .UpdatedAt.Unix}}{{end}}", ";|1709647629;|1704067200;|-62135596800", false},
      {"{{range $i, $e := .}}{{with .UpdatedAt.Minute}}[{{.}}]{{else}}-{{end}}{{end}}", "[7]--", false},
      {"{{range $i, $e := .}}|{{upper .State}}{{if index .Title -1}}\n{{$v := index \"hello\" 0}}{{$v}}{{else}}{{if lower \"MiXed \xc3\xa9\"}}{{$v := not (len .Labels)}}{{$v}}{{with .Milestone.Number}}{{printf \"%v\" .}}{{else}}-{{end}}{{else}}{{with .CreatedAt.Day}}[{{.}}]{{else}}-{{end}}{{trunc \"abcdefgh\" 3}}{{index .Labels 0}}{{end}}{{end}}{{end}}", "|OPEN", true},
      {"{{range $i, $e := .}}{{with .CreatedAt.Month}}[{{.}}]{{else}}-{{end}}{{end}}", "[March][December][February]", false},
      {"{{range $i, $e := .}}{{slice .Body 0 3}}{{end}}", "lin", true},
      {"{{range $i, $e := .}}{{json .UpdatedAt}}{{gt .ClosedAt.Hour (or -7 \"\\u0600\")}}{{end}}", "\"2024-03-05T22:07:09+08:00\"", true},
      {"{{range $i, $e := .}}{{(index .Labels 0).Name | js}}{{end}}", "bug", true},
      {"{{range $i, $e := .}}{{index .Assignees 2}}{{urlquery 0x_ff 0x1F}}{{end}}", "", true},
      {"{{range $i, $e := .}}{{time .Title}}{{lt (or .User.Login 'a') .Title}}{{trunc .Body 0}}{{end}}", "Crash on <start> & exitfalseline one\nline \"two\"\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 titletrue", true},
      {"{{range $i, $e := .}}{{json .UpdatedAt}}-{{end}}", "\"2024-03-05T22:07:09+08:00\"-\"2024-01-01T00:00:00Z\"-null-", false},
      {"{{range $i, $e := .}}{{with .Title}}{{printf \"%v\" .}}{{else}}-{{end}}{{end}}", "Crash on <start> & exit\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title-", false},
      {"{{range $i, $e := .}}{{(index .Labels 0).Name | html}}{{end}}", "bug", true},
      {"{{range $i, $e := .}}{{or .SecurityHole 0}}{{end}}", "00yes", false},
      {"{{range $i, $e := .}}{{print .HTMLURL 0x1p-2}}{{and (index .Labels 1) .CreatedAt.Month}}{{end}}", "https://q.test/o/r/issues/10.25March0.25", true},
      {"{{range $i, $e := .}}{{with .CreatedAt.Day}}[{{.}}]{{else}}-{{end}}{{if or 42 (len .Labels)}}{{.Body | print}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{else}}none{{end}}{{end}}{{end}}", "[1]line one\nline \"two\"ui[31]none[29]none", false},
      {"{{range $i, $e := .}}| {{printf \"%-e<%-g\" .UpdatedAt.Minute 0o17}}{{end}}", "| %!e(int=7)<%!g(int=15)| %!e(int=0)<%!g(int=15)| %!e(int=0)<%!g(int=15)", false},
      {"{{range $i, $e := .}}{{json .Title}}{{json .Title}}{{end}}", "\"Crash on <start> & exit\"\"Crash on <start> & exit\"\"\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title\"\"\xc3\x9cn\xc3\xaf""code \xe2\x9c\x93 title\"\"\"\"\"", false},
      {"{{range $i, $e := .}}{{$v := json .Labels}}{{$v}}{{end}}", "[{\"id\":5,\"name\":\"bug\",\"color\":\"d73a4a\",\"description\":\"\"},{\"id\":6,\"name\":\"ui\",\"color\":\"00ff00\",\"description\":\"Interface\"}][]null", false},
      {"{{range $i, $e := .}}{{if trunc .Body 5}}|{{else}};{{$v := not (upper .Title)}}{{$v}}{{or .ClosedAt.Hour (eq -0.125 .Comments)}}{{end}}-{{end}}", "|-;false3-;true", true},
      {"{{range $i, $e := .}}{{printf \"%+T\" .CreatedAt.UTC.Hour}}{{if println false \"\"}}{{upper .Number}}{{if printf \" %+c<%-6+v\" -0.125 017}}{{range $j, $l := .Labels}}{{$l.Name}}{{end}}{{printf \"<%08U\" .UpdatedAt.Second}}{{with .CreatedAt.Year}}{{.}}{{else}}-{{end}}{{else}}|{{with .UpdatedAt.Unix}}{{printf \"%v\" .}}{{else}}-{{end}}{{time .Milestone}}{{end}}|{{else}}\n{{end}}{{end}}", "int1bugui<  U+00092024|int2<  U+00002023|int10<  U+00002020|", false},
      {"{{range $i, $e := .}}{{printf \"<%-6b %#v\" (len .Labels) (len .Title)}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{else}}{{break}}{{end}}{{end}}", "<10     23ui<0      19<0      0", false},
      {"{{range $i, $e := .}}{{if ne true .UpdatedAt.Weekday}}-{{slice .Body 0 3}}\n{{else}}{{js 0x1F .User.Login}}{{range $j, $l := .Labels}}{{if eq $j 0}}{{continue}}{{end}}{{.Name}}{{end}}{{range $j, $l := .Labels}}{{$j}}{{.Color}}{{end}}{{end}}{{json .UpdatedAt}};{{end}}", "", true},
      {"{{range $i, $e := .}}{{json .User}}{{$v := len .Title}}{{$v}}{{slice .Title 2 3}}{{end}}", "{\"id\":1,\"login\":\"alice\",\"name\":\"Alice A\",\"email\":\"\",\"avatar_url\":\"\",\"html_url\":\"\",\"created_at\":\"\"}23a{\"id\":2,\"login\":\"bob\",\"name\":\"\",\"email\":\"\",\"avatar_url\":\"\",\"html_url\":\"\",\"created_at\":\"\"}19nnull0", true},
  });
}

}  // namespace
}  // namespace qv::output
