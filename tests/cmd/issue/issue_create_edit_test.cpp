/*
 * Covers issue create and issue edit from flags to request and back to the printed result. Create
 * has two routes: plain fields are sent as a form to the repository's path, while extended
 * attributes such as the issue type are sent as JSON to the owner's path. On the form route and in
 * edit, assignee names are first resolved to ids, and the issue is read again afterwards to see
 * whether they were applied. Replies therefore have to cover lookup, write and re-read, and the
 * tests count requests to prove which steps ran. Input errors and dry runs must send nothing at
 * all.
 */
#include <gtest/gtest.h>

#include "issue_fixtures.h"

namespace qv {
namespace {

using issuetest::issueJson;
using issuetest::kIssues;
using testkit::CmdRunner;

TEST(IssueCreate, DryRunNeedsNoCredentials) {
  CmdRunner r;
  // There is no login and no registered reply in this test; -R supplies the repository.
  auto json = r.run({"issue", "create", "-R", "o/r", "-t", "Say \"hi\"", "--dry-run", "--json", "-l", "bug,ui",
                     "--security-hole", "--custom-fields-json", " [{\"value\":2,\"id\":\"f1\"}] "});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // Options that were not given appear as empty strings, an empty array or 0 instead of being left
  // out. The security flag is the string "true", not a boolean. The custom field was typed with
  // value before id and comes out sorted.
  EXPECT_EQ(json.out,
            "{\n  \"assignees\": [],\n  \"body\": \"\",\n  \"custom_fields\": [\n    {\n      \"id\": \"f1\",\n"
            "      \"value\": 2\n    }\n  ],\n  \"dry_run\": true,\n  \"issue_severity\": \"\",\n"
            "  \"issue_type\": \"\",\n  \"labels\": [\n    \"bug\",\n    \"ui\"\n  ],\n  \"milestone\": 0,\n"
            "  \"repository\": \"o/r\",\n  \"security_hole\": \"true\",\n  \"template_path\": \"\",\n"
            "  \"title\": \"Say \\\"hi\\\"\"\n}\n");

  // A literal null is accepted as custom fields and stays null; it does not turn into an empty
  // array.
  auto nullFields = r.run({"issue", "create", "-R", "o/r", "-t", "T", "--dry-run", "--json",
                           "--custom-fields-json", "null"});
  ASSERT_EQ(nullFields.exitCode, 0) << nullFields.err;
  EXPECT_EQ(Json::parse(nullFields.out)["custom_fields"], nullptr);

  auto text = r.run({"issue", "create", "-R", "o/r", "-t", "Say \"hi\"", "--dry-run", "--template-path", "t.yaml",
                     "--security-hole", "--issue-type", "bug", "--issue-severity", "high", "--custom-fields-json",
                     "[{},{}]", "-b", "not shown"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The text form lists options that were given, but the body is left out even though -b was used.
  // Custom fields are reduced to a count, so "[{},{}]" gives 2, and the quotes in the title are
  // escaped.
  EXPECT_EQ(text.out,
            "Dry run: would create issue \"Say \\\"hi\\\"\" in o/r\n  template-path: t.yaml\n  security-hole: true\n"
            "  issue-type: bug\n  issue-severity: high\n  custom-fields: 2 item(s)\n");
  EXPECT_TRUE(r.http->requests().empty());
}

TEST(IssueCreate, InputErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  // The codes differ between similar mistakes: two body sources give 1, two custom field sources
  // give 2. The row without arguments fails on the repository because this runner is signed in but
  // has no base repository. The file "f" is not created by the test, so the conflict has to be
  // reported instead of a failed read.
  const Case cases[] = {
      {{"-R", "o/r"}, "title is required. Use --title flag", 2},
      {{}, "not in a git repository", 2},
      {{"-R", "o/r", "-t", "T", "-b", "x", "-F", "f"}, "cannot use both --body and --body-file", 1},
      {{"-R", "o/r", "-t", "T", "--custom-fields-json", "[]", "--custom-fields-file", "f"},
       "cannot use both --custom-fields-json and --custom-fields-file", 2},
      {{"-R", "o/r", "-t", "T", "--custom-fields-json", "{\"id\":1}"},
       "invalid custom fields JSON: expected an array of objects", 2},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    std::vector<std::string> args{"issue", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_TRUE(r.http->requests().empty());
  }
}

TEST(IssueCreate, FormRouteWithAssigneeCheck) {
  CmdRunner r;
  issuetest::prepare(r);
  // This input is read through "-F -"; the blanks and newlines around it are trimmed, leaving
  // "body from stdin".
  r.io = IOStreams::test("  body from stdin \n\n");
  // The factory holds a plain pointer to the streams. It has to be set again after r.io is
  // replaced, or the command would not use the new input.
  r.factory.io = r.io.get();
  r.http->respondJson("GET", "/api/v5/users/alice", 200, {{"id", 42}, {"login", "alice"}});
  Json created = issueJson("12");
  // The answer to the POST carries no assignees. Success depends on the later GET, whose answer
  // does.
  r.http->respondJson("POST", kIssues, 201, created);
  Json fresh = issueJson("12");
  // The id is the string "42" here but the number 42 in the user lookup, so the comparison must
  // not depend on the JSON type.
  fresh["assignees"] = Json::array({{{"id", "42"}, {"login", "alice"}}});
  r.http->respondJson("GET", kIssues + "/12", 200, fresh);
  auto res = r.run({"issue", "create", "-t", "Bug", "-F", "-", "-l", "bug", "-l", "ui", "-a", "alice", "-m", "3"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Created issue #12 in o/r\n  https://quarvel.com/o/r/issues/12\n");
  const auto& reqs = r.http->requests();
  ASSERT_EQ(reqs.size(), 3u);
  // Index 1 is the POST, between the user lookup and the re-read. Fields are sorted by name,
  // %5B%5D is an encoded "[]", and a repeated flag repeats its field. The assignee is sent twice,
  // as assignee_id and as an assignee_ids entry.
  EXPECT_EQ(reqs[1].body,
            "assignee_id=42&assignee_ids%5B%5D=42&body=body+from+stdin&labels%5B%5D=bug&labels%5B%5D=ui"
            "&milestone=3&title=Bug");
}

TEST(IssueCreate, AssigneesNotAppliedFailsAfterReporting) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respondJson("GET", "/api/v5/users/alice", 200, {{"id", 42}, {"login", "alice"}});
  r.http->respondJson("POST", kIssues, 201, issueJson("12"));
  // The issue read back has no assignees, which makes the check fail.
  r.http->respondJson("GET", kIssues + "/12", 200, issueJson("12"));
  auto res = r.run({"issue", "create", "-t", "Bug", "-a", "alice"});
  EXPECT_EQ(res.exitCode, 1);
  // The success lines are still printed before the error, because the issue now exists and the
  // user needs its address to avoid creating it twice.
  EXPECT_EQ(res.out, "✓ Created issue #12 in o/r\n  https://quarvel.com/o/r/issues/12\n");
  EXPECT_EQ(res.err,
            "Error: issue #12 was created at https://quarvel.com/o/r/issues/12, but Quarvel API did not apply the "
            "requested assignees\n");

  // With --json nothing is printed when the check fails.
  r.http->respondJson("GET", "/api/v5/users/alice", 200, {{"id", 42}, {"login", "alice"}});
  r.http->respondJson("POST", kIssues, 201, issueJson("12"));
  r.http->respondJson("GET", kIssues + "/12", 200, issueJson("12"));
  auto json = r.run({"issue", "create", "-t", "Bug", "-a", "alice", "--json"});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(json.out, "");
}

TEST(IssueCreate, ExtendedAttributesTakeTheJsonRouteWithoutUserLookup) {
  CmdRunner r;
  issuetest::prepare(r);
  // This route has only the owner in its path; the repository name travels in the body as "repo".
  r.http->respondJson("POST", "/api/v5/repos/o/issues", 201, issueJson("13"));
  auto res = r.run({"issue", "create", "-t", "Bug", "-a", "alice,bob", "--issue-type", "task", "-l", "a,b",
                    "--security-hole", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(Json::parse(res.out)["number"], "13");
  // A single request shows that neither the user lookup nor the re-read takes place on this route.
  ASSERT_EQ(r.http->requests().size(), 1u);
  // Logins are sent as typed, and both assignees and labels are one comma-separated string instead
  // of repeated fields.
  EXPECT_EQ(Json::parse(r.http->requests()[0].body),
            Json::parse(R"({"assignee":"alice,bob","issue_type":"task","labels":"a,b","repo":"r",)"
                        R"("security_hole":"true","title":"Bug"})"));

  // Custom fields alone choose this route too; their members go out sorted.
  r.http->respondJson("POST", "/api/v5/repos/o/issues", 201, issueJson("14"));
  auto fields = r.run({"issue", "create", "-t", "Bug", "--custom-fields-json",
                       R"([{"value":{"b":1,"a":[2]},"id":"f1"},{"id":"f2","value":"x"}])"});
  ASSERT_EQ(fields.exitCode, 0) << fields.err;
  ASSERT_EQ(r.http->requests().size(), 2u);
  // The raw text is searched because a parsed comparison would hide the member order. Members are
  // sorted at both levels, id before value and a before b, while the array keeps its order.
  EXPECT_NE(r.http->requests()[1].body.find(
                R"("custom_fields":[{"id":"f1","value":{"a":[2],"b":1}},{"id":"f2","value":"x"}])"),
            std::string::npos)
      << r.http->requests()[1].body;
}

TEST(IssueEdit, StateChangesAndConfirmation) {
  {
    // Each block has its own runner, so the request counts start from zero and the prompt answer
    // does not carry over.
    CmdRunner r;
    issuetest::prepare(r);
    issuetest::promptWith(r, "close\n");
    r.http->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("5", "closed"));
    auto res = r.run({"issue", "edit", "5", "--state", "closed"});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    // The question is written to standard error, which keeps standard output free for the result.
    EXPECT_EQ(res.err, "This will close issue #5. Type 'close' to confirm: ");
    EXPECT_EQ(res.out, "✓ Updated issue #5 in o/r\n  https://quarvel.com/o/r/issues/5\n");
    ASSERT_EQ(r.http->requests().size(), 1u);
    // The user may type "closed", but the value sent is "close".
    EXPECT_EQ(r.http->requests()[0].body, "repo=r&state=close");
  }
  {
    CmdRunner r;
    issuetest::prepare(r);
    r.http->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("5"));
    // Opening needs no confirmation, so this run succeeds without an answer or --yes.
    auto open = r.run({"issue", "edit", "5", "-s", "open"});
    ASSERT_EQ(open.exitCode, 0) << open.err;
    r.http->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("5"));
    auto reopen = r.run({"issue", "edit", "5", "-s", "reopen", "--yes"});
    ASSERT_EQ(reopen.exitCode, 0) << reopen.err;
    EXPECT_EQ(reopen.err, "");
    ASSERT_EQ(r.http->requests().size(), 2u);
    EXPECT_EQ(r.http->requests()[0].body, "repo=r&state=open");
    // "reopen" is sent as typed and is not folded into "open".
    EXPECT_EQ(r.http->requests()[1].body, "repo=r&state=reopen");
  }
  {
    CmdRunner r;
    issuetest::prepare(r);
    // No prompt can be answered in this runner, so closing without --yes is refused with exit code
    // 2 before anything is sent.
    auto res = r.run({"issue", "edit", "5", "--state", "close"});
    EXPECT_EQ(res.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());
  }
}

TEST(IssueEdit, InputErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  const std::string none =
      "at least one edit option is required (e.g., --title, --body, --body-file, --state, --assignee, --label, "
      "--milestone, --security-hole)";
  // The first two rows do pass an option, yet count as no edit: a milestone of 0 means not given,
  // and a body read from blank input is empty.
  const Case cases[] = {
      {{"5", "--milestone", "0"}, none, 2},
      {{"5", "-F", "-"}, none, 2},
      {{"x5", "-t", "T"}, "invalid issue number: x5", 2},
      {{"5", "-b", "a", "-F", "f"}, "cannot use both --body and --body-file", 1},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    issuetest::prepare(r);
    // Blank input for the "-F -" row; the other rows do not read it.
    r.io = IOStreams::test("   \n");
    r.factory.io = r.io.get();
    std::vector<std::string> args{"issue", "edit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_TRUE(r.http->requests().empty());
  }
}

TEST(IssueEdit, AssigneesLabelsAndMarker) {
  CmdRunner r;
  issuetest::prepare(r);
  r.http->respond("GET", "/api/v5/users/ghost", 404, R"({"message":"Not Found"})");
  auto missing = r.run({"issue", "edit", "5", "-a", "ghost"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_EQ(missing.err.rfind("Error: failed to resolve assignees: ", 0), 0u) << missing.err;
  // The single request is the failed lookup, so the issue was not touched.
  ASSERT_EQ(r.http->requests().size(), 1u);

  r.http->respondJson("GET", "/api/v5/users/u1", 200, {{"id", 1}});
  r.http->respondJson("GET", "/api/v5/users/u2", 200, {{"id", "2"}});
  r.http->respondJson("PATCH", "/api/v5/repos/o/issues/5", 200, issueJson("5"));
  Json fresh = issueJson("5");
  // The order is reversed, user 3 is extra, and the id 2 is a number although the lookup gave "2".
  // The check must therefore ask whether the requested ids are present, not whether the lists are
  // equal.
  fresh["assignees"] = Json::array({{{"id", 2}}, {{"id", 1}}, {{"id", 3}}});
  r.http->respondJson("GET", kIssues + "/5", 200, fresh);
  auto res = r.run({"issue", "edit", "5", "-a", "u1", "-a", "u2", "-l", "bug,ui", "--security-hole", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(Json::parse(res.out)["number"], "5");
  // Index 3 is the PATCH, after the lookups of ghost, u1 and u2. Unlike the form of create, it has
  // no assignee_id field.
  EXPECT_EQ(r.http->requests()[3].body,
            "assignee_ids%5B%5D=1&assignee_ids%5B%5D=2&labels%5B%5D=bug&labels%5B%5D=ui&repo=r&security_hole=true");
}

}  // namespace
}  // namespace qv
