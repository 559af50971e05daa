/*
 * Exercises the label, prs and relations commands of issues, and the schema that describes the
 * issue command tree. Changing labels means reading the issue first and then writing its whole
 * label set, so those tests register a GET reply before the PATCH reply. The relations command
 * lists issues, asks for the pull requests of each usable issue number and turns the result
 * around, grouping issues under pull requests. Request counts and queries are checked along with
 * the text, to show which lookups were made or skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "issue_fixtures.h"

namespace qv {
namespace {

using issuetest::issueJson;
using issuetest::kIssues;
using testkit::CmdRunner;

// The names are wrapped in objects, as the service sends labels. An empty list still gives an
// empty "labels" array, not a missing one.
Json withLabels(const std::string& n, std::vector<std::string> names) {
  Json j = issueJson(n);
  j["labels"] = Json::array();
  for (const auto& name : names) j["labels"].push_back({{"name", name}});
  return j;
}

TEST(IssueLabel, ListTakesPrecedenceAndReportsNames) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", kIssues + "/5", 200, withLabels("5", {"bug", "ui"}));
  // All three actions are given together; the single request below shows that add and remove were
  // ignored.
  auto res = r.run({"issue", "label", "5", "--list", "--add", "x", "--remove", "y"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "Labels on issue #5:\n  bug\n  ui\n");
  EXPECT_EQ(r.http->requests().size(), 1u);

  r.http->respondJson("GET", kIssues + "/5", 200, withLabels("5", {}));
  auto none = r.run({"issue", "label", "5", "-l"});
  EXPECT_EQ(none.out, "No labels on issue #5\n");
  r.http->respondJson("GET", kIssues + "/5", 200, withLabels("5", {}));
  auto json = r.run({"issue", "label", "5", "-l", "--json"});
  // With no labels the "labels" member is left out instead of being an empty array. The number is
  // printed as the integer 5, although the service sent the string "5".
  EXPECT_EQ(json.out, "{\n  \"number\": 5,\n  \"owner\": \"o\",\n  \"repo\": \"r\",\n  \"action\": \"list\"\n}\n");

  r.http->respond("GET", kIssues + "/6", 404, R"({"message":"Not Found"})");
  auto missing = r.run({"issue", "label", "6", "-l"});
  EXPECT_EQ(missing.err, "Error: issue #6 not found in o/r: HTTP 404: Not Found\n");
  EXPECT_EQ(missing.exitCode, 3);
}

TEST(IssueLabel, AddSplitsQuotedValuesAndShowsTheWholeSet) {
  CmdRunner r;
  issuetest::prepare(r);
  // The current labels are fetched because the update sends the full set; a body without "old"
  // would not keep it.
  r.http->respondJson("GET", kIssues + "/5", 200, withLabels("5", {"old"}));
  r.http->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, withLabels("5", {"old", "a", "b", "c"}));
  // Inner quotes do not protect the comma: the first value still becomes the two labels a and b.
  auto res = r.run({"issue", "label", "5", "--add", "\"a,b\"", "--add", "c"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Added labels to issue #5: old, a, b, c\n");
  const std::string& body = r.http->requests()[1].body;
  // Each name is searched for separately, so the order of the fields is left open. Index 1 is the
  // PATCH, after the GET.
  for (const char* name : {"labels%5B%5D=old", "labels%5B%5D=a", "labels%5B%5D=b", "labels%5B%5D=c"})
    EXPECT_NE(body.find(name), std::string::npos) << body;

  r.http->respondJson("GET", kIssues + "/5", 200, withLabels("5", {}));
  r.http->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, withLabels("5", {"z"}));
  auto json = r.run({"issue", "label", "5", "-a", "z", "--json"});
  EXPECT_EQ(Json::parse(json.out)["labels"], Json::array({"z"}));
  EXPECT_EQ(Json::parse(json.out)["action"], "add");
}

TEST(IssueLabel, RemoveAndNoAction) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", kIssues + "/5", 200, withLabels("5", {"bug"}));
  auto absent = r.run({"issue", "label", "5", "--remove", "ui"});
  ASSERT_EQ(absent.exitCode, 0) << absent.err;
  // Removing a label that the issue does not have still exits with 0, marked by ✗ instead of ✓.
  // The request count of 1 shows that no update was sent.
  EXPECT_EQ(absent.out, "✗ Removed label 'ui' from issue #5\n");
  EXPECT_EQ(r.http->requests().size(), 1u);

  r.http->respondJson("GET", kIssues + "/5", 200, withLabels("5", {"bug"}));
  auto json = r.run({"issue", "label", "5", "-r", "ui", "--json"});
  // The JSON has the same shape as that of a removal and names the requested label; it does not
  // say that the label was absent.
  EXPECT_EQ(json.out,
            "{\n  \"number\": 5,\n  \"owner\": \"o\",\n  \"repo\": \"r\",\n  \"action\": \"remove\",\n"
            "  \"label\": \"ui\"\n}\n");

  auto nothing = r.run({"issue", "label", "5"});
  EXPECT_EQ(nothing.err, "Error: specify --add, --remove, or --list\n");
  EXPECT_EQ(nothing.exitCode, 2);
}

// Without canMerge the can_merge_check member is missing altogether, which is not the same as
// false: in mode 1 a missing value prints as "unknown".
Json pr(int number, const std::string& state, std::optional<bool> canMerge = std::nullopt) {
  Json j = {{"number", number},
            {"state", state},
            {"title", "PR " + std::to_string(number)},
            {"html_url", "https://quarvel.com/o/r/pulls/" + std::to_string(number)}};
  if (canMerge) j["can_merge_check"] = *canMerge;
  return j;
}

TEST(IssuePrs, TextJsonAndMode) {
  CmdRunner r;
  issuetest::prepare(r);
  // This pull request gets every optional field and the second one gets none, so one output shows
  // both cases.
  Json first = pr(3, "merged", true);
  first["user"] = {{"login", "alice"}};
  first["head"] = {{"ref", "fix"}};
  first["base"] = {{"ref", "main"}};
  first["assignees"] = Json::array({{{"login", "bob"}}, {{"login", "carol"}}});
  r.http->respondJson("GET", kIssues + "/7/pull_requests", 200, Json::array({first, pr(4, "draft")}));
  auto res = r.run({"issue", "prs", "7", "--mode", "1"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(r.http->requests()[0].query, "mode=1");
  // Lines whose data is missing are dropped, except Mergeable, which mode 1 always has to show.
  EXPECT_EQ(res.out,
            "\nPull Requests for Issue #7:\n\n"
            "#3 merged PR 3\n  Author: alice\n  Branch: fix -> main\n  Assignees: bob, carol\n"
            "  Mergeable: can merge\n  https://quarvel.com/o/r/pulls/3\n\n"
            "#4 draft PR 4\n  Mergeable: unknown\n  https://quarvel.com/o/r/pulls/4\n\n");

  // The reply contains can_merge_check, yet without --mode 1 no Mergeable line may appear and no
  // mode is sent.
  r.http->respondJson("GET", kIssues + "/7/pull_requests", 200, Json::array({pr(4, "open", false)}));
  auto mode0 = r.run({"issue", "prs", "7"});
  EXPECT_EQ(r.http->requests()[1].query, "");
  EXPECT_EQ(mode0.out.find("Mergeable"), std::string::npos);

  r.http->respondJson("GET", kIssues + "/7/pull_requests", 200, Json::array());
  auto empty = r.run({"issue", "prs", "7", "--json"});
  EXPECT_EQ(empty.out, "[]\n");
  r.http->respondJson("GET", kIssues + "/7/pull_requests", 200, Json::array());
  auto text = r.run({"issue", "prs", "7"});
  EXPECT_EQ(text.out, "No pull requests associated with issue #7\n");

  auto bad = r.run({"issue", "prs", "7", "--mode", "2"});
  EXPECT_EQ(bad.err, "Error: mode must be 0 or 1\n");
  EXPECT_EQ(bad.exitCode, 2);
}

TEST(IssueRelations, GroupsSortsAndDeduplicates) {
  CmdRunner r;
  issuetest::prepare(r);
  // "0" and "x1" are not positive numbers, so no pull requests are fetched for them. That is why
  // the request count below is 3: the issue list plus issues 9 and 10.
  Json issues = Json::array({issueJson("9"), issueJson("10", "closed"), issueJson("0"), issueJson("x1")});
  r.http->respondJson("GET", kIssues, 200, issues);
  r.http->respondJson("GET", kIssues + "/9/pull_requests", 200, Json::array({pr(2, "open"), pr(1, "merged")}));
  // The same pull request twice for one issue must give a single entry.
  r.http->respondJson("GET", kIssues + "/10/pull_requests", 200,
                      Json::array({pr(2, "open"), pr(2, "open")}));
  auto res = r.run({"issue", "relations"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // These are the defaults: up to 100 issues in any state, and mode 1 for the lookups, unlike prs,
  // which sends no mode by default.
  EXPECT_EQ(r.http->requests()[0].query, "per_page=100&state=all");
  EXPECT_EQ(r.http->requests()[1].query, "mode=1");
  EXPECT_EQ(r.http->requests().size(), 3u);
  // Pull requests are sorted by number, although the service sent 2 before 1. Under #2, issue #10
  // comes before #9: issue numbers are strings and compare as text, where "1" sorts before "9".
  EXPECT_EQ(res.out,
            "PR #1 [merged] PR 1\n  https://quarvel.com/o/r/pulls/1\n"
            "  Issue #9 [open] Issue 9\n    https://quarvel.com/o/r/issues/9\n"
            "\nPR #2 [open] PR 2\n  https://quarvel.com/o/r/pulls/2\n"
            "  Issue #10 [closed] Issue 10\n    https://quarvel.com/o/r/issues/10\n"
            "  Issue #9 [open] Issue 9\n    https://quarvel.com/o/r/issues/9\n");

  r.http->respondJson("GET", kIssues, 200, Json::array({issueJson("9")}));
  r.http->respondJson("GET", kIssues + "/9/pull_requests", 200, Json::array({pr(2, "open")}));
  auto json = r.run({"issue", "relations", "--json", "--mode", "0", "-s", "open", "-L", "5"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The JSON is a flat list with one object per pair, not grouped as the text is. The numbers keep
  // the types the service used: "9" is a string and 2 an integer.
  EXPECT_EQ(Json::parse(json.out),
            Json::parse(R"([{"issue":{"number":"9","title":"Issue 9","state":"open",)"
                        R"("html_url":"https://quarvel.com/o/r/issues/9"},"pr":{"number":2,"title":"PR 2",)"
                        R"("state":"open","html_url":"https://quarvel.com/o/r/pulls/2"}}])"));

  r.http->respondJson("GET", kIssues, 200, Json::array());
  EXPECT_EQ(r.run({"issue", "relations", "--json"}).out, "[]\n");
  r.http->respondJson("GET", kIssues, 200, Json::array());
  EXPECT_EQ(r.run({"issue", "relations"}).out, "No issue and pull request relations found\n");
}

TEST(IssueRelations, UsageErrorsAndLookupFailure) {
  CmdRunner r;
  issuetest::prepare(r);
  EXPECT_EQ(r.run({"issue", "relations", "--state", "merged"}).err,
            "Error: invalid state: must be open, closed, or all\n");
  EXPECT_EQ(r.run({"issue", "relations", "--limit", "0"}).err, "Error: limit must be greater than 0\n");
  EXPECT_EQ(r.run({"issue", "relations", "--mode", "3"}).err, "Error: mode must be 0 or 1\n");
  // All three values are rejected before the first request.
  EXPECT_TRUE(r.http->requests().empty());

  r.http->respondJson("GET", kIssues, 200, Json::array({issueJson("9")}));
  // One failed lookup ends the whole command. Nothing is printed on standard output, so a partial
  // result cannot be taken for a full one, and a 403 gives exit code 4.
  r.http->respond("GET", kIssues + "/9/pull_requests", 403, R"({"message":"Forbidden"})");
  auto res = r.run({"issue", "relations"});
  EXPECT_EQ(res.exitCode, 4);
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(res.err.rfind("Error: failed to get pull requests for issue #9: ", 0), 0u) << res.err;
}

TEST(IssueSchema, DescribesEveryCommand) {
  auto res = testkit::runQv({"schema", "issue"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  Json j = Json::parse(res.out);
  EXPECT_EQ(j["topic"], "issues");
  std::vector<std::string> paths;
  // The walk is a std::function because it calls itself by name, which a lambda stored with auto
  // could not do. It visits a command before its subcommands and checks each one for a short
  // description.
  std::function<void(const Json&)> walk = [&](const Json& c) {
    paths.push_back(c["path"]);
    EXPECT_TRUE(c.contains("short")) << c["path"];
    if (c.contains("subcommands"))
      for (const auto& s : c["subcommands"]) walk(s);
  };
  walk(j);
  // Sorting makes the comparison independent of the order in which the schema lists its commands.
  std::sort(paths.begin(), paths.end());
  // The list is exact, so adding, renaming or removing an issue command means changing it here as
  // well.
  EXPECT_EQ(paths, (std::vector<std::string>{"qv issue", "qv issue close", "qv issue comment", "qv issue comment edit",
                                             "qv issue comments", "qv issue create", "qv issue edit", "qv issue label",
                                             "qv issue list", "qv issue prs", "qv issue relations", "qv issue reopen",
                                             "qv issue view"}));
}

}  // namespace
}  // namespace qv
