// Templates run against real records decoded from the service's JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/records/records.h"
#include "output/issue_list_printer.h"
#include "output/record_values.h"
#include "output/template/program_funcs.h"
#include "output/template/template.h"

namespace qv::output {
namespace {

// The records vary what the decoder must accept: an id as a number, as a string or absent, a
// boolean sent as text, and times with an offset, with a blank instead of the T, as a bare date or
// as null. The tests below rely on these differences, such as the empty assignees list in the
// first record and none in the others, or the user that only the first one has.
constexpr const char* kIssues = R"([
  {"id": 101, "number": "I1A2B3", "title": "Crash on <start> & exit", "state": "open",
   "user": {"id": 1, "login": "alice", "avatar_url": "https://a.test/1"},
   "labels": [{"id": 5, "name": "bug", "color": "d73a4a"}], "assignees": [],
   "created_at": "2024-03-01T08:00:00+08:00", "updated_at": "2024-03-05T22:07:09.75+08:00",
   "comments": 3, "security_hole": "", "private": "true"},
  {"id": "s-7", "number": "I7", "title": "A very long title that certainly exceeds forty bytes",
   "state": "reopen", "updated_at": "2024-02-01 10:00:00", "security_hole": "yes",
   "milestone": {"id": 9, "number": 2, "title": "v1", "due_on": "2024-06-01"}},
  {"number": "I3", "title": "done", "state": "closed", "updated_at": null, "closed_at": "2024-01-01"}
])";

std::vector<api::Issue> decodedIssues() {
  auto r = api::decodeListText<api::Issue>(kIssues);
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns one. A decoding failure is recorded and the caller goes on with an empty list.
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? std::vector<api::Issue>(r->begin(), r->end()) : std::vector<api::Issue>{};
}

// Output, or output followed by "ERR: <message>"; construction errors as "NEW: <message>".
std::string render(std::string_view text, std::string_view timeFormat = "absolute",
                   const Timestamp& now = Timestamp::fromUnix(1709647629)) {
  // The format matters only when the text is empty; otherwise the template decides the output. A
  // template that cannot be parsed is reported here, before anything is printed.
  auto p = newIssueListPrinter("table", timeFormat, text, nullptr);
  if (!p) return "NEW: " + p.error().message();
  // The timestamp is copied into the closure, so the clock does not depend on the reference
  // parameter, which may be bound to a temporary.
  p->setNow([now] { return now; });
  StringOutStream out;
  Status st = p->print(out, decodedIssues());
  // Text written before a failure is kept in front of the error, so a test can check both.
  return st.ok() ? out.str() : out.str() + "ERR: " + st.error().message();
}

TEST(IssueTemplate, ScriptTemplates) {
  struct Case {
    const char* text;
    const char* want;
  };
  // trunc counts the dots in its limit: 37 bytes of the long title plus three dots make 40. An
  // absent closed_at prints <nil> even through time, while a null updated_at is a zero time and
  // reads unknown. The last case has an empty text and therefore gets the table layout.
  const std::vector<Case> cases = {
      {R"({{range .}}{{.Number}}{{"\t"}}{{.Title}}{{"\n"}}{{end}})",
       "I1A2B3\tCrash on <start> & exit\nI7\tA very long title that certainly exceeds forty bytes\nI3\tdone\n"},
      {R"({{range .}}{{printf "%-6s %s\n" .Number (trunc .Title 40)}}{{end}})",
       "I1A2B3 Crash on <start> & exit\nI7     A very long title that certainly exce...\nI3     done\n"},
      {R"({{range $i, $e := .}}{{if gt $i 0}},{{end}}{{$e.Number}}{{end}})", "I1A2B3,I7,I3"},
      {R"({{range .}}{{if eq .State "open" "reopen"}}{{.Title | upper}}{{end}}{{end}})",
       "CRASH ON <START> & EXITA VERY LONG TITLE THAT CERTAINLY EXCEEDS FORTY BYTES"},
      {R"({{json (index . 0).Labels}})", R"([{"id":5,"name":"bug","color":"d73a4a","description":""}])"},
      {R"({{(index . 0).UpdatedAt | time}})", "2024-03-05 22:07"},
      // Nested records, absent records and lists.
      {R"({{range .}}{{with .User}}{{.Login}}{{else}}-{{end}} {{len .Labels}} {{with .Milestone}}{{.Title}}{{end}};{{end}})",
       "alice 1 ;- 0 v1;- 0 ;"},
      {R"({{(index . 2).UpdatedAt | time}} {{(index . 2).ClosedAt | time}} {{(index . 0).ClosedAt | time}})",
       "unknown 2024-01-01 00:00 <nil>"},
      {R"({{(index . 1).ID}} {{(index . 0).ID}} {{(index . 0).Comments}} {{(index . 0).Private}})", "s-7 101 3 true"},
      {"", "NUMBER   STATE   UPDATED           TITLE\n"
           "#I1A2B3  open    2024-03-05 22:07  Crash on <start> & exit\n"
           "#I7      reopen  2024-02-01 10:00  A very long title that certainly exceeds forty bytes\n"
           "#I3      closed  unknown           done\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.text), c.want) << c.text;
}

TEST(IssueTemplate, TimeFollowsThePrinterTimeFormat) {
  // The first update was at :09.75, so this is two hours and a quarter second later.
  const Timestamp now = Timestamp::fromUnix(1709647629 + 2 * 3600 + 1);
  // The second update lies about 33 days back, which reads as one month; the null time has no age
  // and stays unknown.
  EXPECT_EQ(render("{{range .}}{{.UpdatedAt | time}};{{end}}", "relative", now), "2 hours ago;1 month ago;unknown;");
  // Without `time` a time prints in its general text form.
  EXPECT_EQ(render("{{(index . 0).UpdatedAt}}"), "2024-03-05 22:07:09.75 +0800 +0800");
}

TEST(IssueTemplate, JsonOfARecordMatchesItsJsonOutput) {
  std::string want;
  // The expected text comes from the records' own toJson, so the template's json function has to
  // agree with it down to the order of the fields.
  for (const api::Issue& i : decodedIssues()) want += jsonCompact(i.toJson(), false) + "\n";
  EXPECT_EQ(render(R"({{range .}}{{json .}}{{"\n"}}{{end}})"), want);
  // Spot checks of what that comparison covers: omitted empties, null for the
  // zero time and an absent list, [] for an empty one, whole seconds, no HTML escaping.
  EXPECT_NE(want.find(R"("updated_at":"2024-03-05T22:07:09+08:00")"), std::string::npos);
  // The first issue has an empty security_hole, so that key must be missing there, while the yes
  // of the second issue is kept.
  EXPECT_EQ(want.find("security_hole\":\"\""), std::string::npos);
  EXPECT_NE(want.find(R"("security_hole":"yes")"), std::string::npos);
  EXPECT_NE(want.find(R"("assignees":[])"), std::string::npos);
  EXPECT_NE(want.find(R"("assignees":null)"), std::string::npos);
  EXPECT_NE(want.find(R"("updated_at":null)"), std::string::npos);
  EXPECT_NE(want.find("<start> &"), std::string::npos);
}

// Renders {{json .}} on a decoded record and compares the result with the record's own JSON. On
// failure the ASSERTs leave just this helper, not the calling test.
template <api::Record T>
void expectJsonRoundTrip(std::string_view answer) {
  auto rec = api::decodeText<T>(answer);
  ASSERT_TRUE(rec.ok()) << rec.error().message();
  auto t = tmpl::Template::parse("t", "{{json .}}", tmpl::programFuncs());
  ASSERT_TRUE(t.ok());
  std::string out;
  ASSERT_TRUE(t->execute(out, toValue(*rec)).ok());
  EXPECT_EQ(out, jsonCompact(rec->toJson(), false));
}

TEST(IssueTemplate, OtherRecordsConvertByTheirFieldLists) {
  // Covers an empty time string, a list of nested records and a record two levels down, the repo
  // inside head.
  expectJsonRoundTrip<api::PullRequest>(R"({
    "id": 77, "number": 12, "title": "Add x", "state": "open", "merged": false, "draft": true,
    "mergeable": false, "mergeable_state": "can_be_merged", "merged_at": "",
    "user": {"login": "bob"}, "requested_reviewers": [{"login": "carol"}],
    "head": {"label": "bob:x", "ref": "x", "sha": "abc", "repo": {"full_name": "bob/r", "private": true,
             "updated_at": "2024-01-02T03:04:05Z"}},
    "created_at": "2024-01-01T00:00:00Z", "comments": 2})");
  expectJsonRoundTrip<api::Repository>(R"({"id": 1, "name": "r", "full_name": "o/r", "private": false,
    "owner": {"login": "o"}, "language": "C++", "forks_count": 3, "created_at": "2020-05-06"})");

  // Built by hand instead of decoded, so fields that are not set show their defaults. An unset
  // list prints as [] in plain text but as null through json.
  api::PullRequest p;
  p.number = 12;
  // The user has to exist before its login can be set.
  p.user = api::User{};
  p.user->login = "bob";
  auto t = tmpl::Template::parse("t", "{{.Number}} {{.User.Login}} {{.Draft}} {{.Merged}} {{.Reviewers}} {{json .Labels}}",
                                 tmpl::programFuncs());
  ASSERT_TRUE(t.ok());
  std::string out;
  ASSERT_TRUE(t->execute(out, toValue(p)).ok());
  EXPECT_EQ(out, "12 bob false false [] null");
}

TEST(IssueTemplate, RecordTypesAreBuiltOncePerKind) {
  const auto issues = decodedIssues();
  ASSERT_EQ(issues.size(), 3u);
  tmpl::Value a = toValue(issues[0]), b = toValue(issues[1]);
  // Addresses are compared, not contents: both issues must share a single type object, the one
  // that recordType<api::Issue>() hands out.
  EXPECT_EQ(&a.recordType(), &b.recordType());
  EXPECT_EQ(&a.recordType(), recordType<api::Issue>().get());
  // The nested user of one issue and a user on its own share their type too.
  EXPECT_EQ(&a.field("User")->recordType(), recordType<api::User>().get());
  EXPECT_EQ(a.recordType().name(), "Issue");
}

TEST(IssueTemplate, Errors) {
  // The second closing brace is missing, so construction fails and nothing is printed.
  const std::string bad = render("{{range .}}{{.Title}");
  // rfind with position 0 can match only at the start, which makes this a prefix test and leaves
  // the rest of the message open.
  EXPECT_EQ(bad.rfind("NEW: invalid template: template: issues:1: ", 0), 0u) << bad;
  // Output written before an execution error stays written, and the error names the field.
  const std::string partial = render("{{range .}}{{.Number}} {{.Nope}}{{end}}");
  // The range prints the first number and a blank, then stops at the unknown field; the other
  // issues are not reached.
  EXPECT_EQ(partial.rfind("I1A2B3 ERR: template: issues:1:", 0), 0u) << partial;
  EXPECT_NE(partial.find("Nope"), std::string::npos) << partial;
}

}  // namespace
}  // namespace qv::output
