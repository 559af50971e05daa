// Stories of a repository's labels and milestones, told with the built qv
// against the local test service.
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

// Runs the label and milestone commands end to end and checks what they print, how they exit and
// which requests reach the service. The fixture logs one user in to a service that holds one
// repository and one label. Each test then tells a single story in which later steps build on what
// earlier ones left behind, so the order of the runs matters. Plain runs have no terminal and meet
// the refusals, while pty runs type the answers to the confirmation prompts.
constexpr const char* kLabelToken = "qvt_carol_0d9f3a61";

class LabelMilestoneTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so both stories start with the label bug and no
  // milestone. Fatal assertions cannot be used in a constructor, hence EXPECT: a failed login is
  // reported, but the test body still runs.
  LabelMilestoneTest() {
    s.service().addUser("carol", kLabelToken);
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "carol", "name": "kiln"}],
      "labels": [{"repo": "carol/kiln", "name": "bug", "description": "Something is broken"}]})")));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kLabelToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Drops what the login sent, so request counts in the tests cover only their own commands.
    s.service().clearRequests();
  }

  // Reads the labels back through qv itself, so a check on the result covers the listing as well
  // as the change made before it.
  Json labelsJson() {
    RunResult r = s.run({"label", "list", "-R", "carol/kiln", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Json::parse(r.out);
  }

  QvSession s;
};

TEST_F(LabelMilestoneTest, LabelsAreCreatedListedAndDeletedAfterTypedConfirmation) {
  RunResult made = s.run({"label", "create", "ui/needs review", "-R", "carol/kiln", "-c", "#00FF00", "-d", "Look at it"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(made.out.starts_with("✓ Created label ui/needs review (ID: ")) << made.out;
  EXPECT_TRUE(made.out.ends_with(") in carol/kiln\n")) << made.out;
  auto sent = s.service().requests("POST", "/api/v5/repos/carol/kiln/labels");
  ASSERT_EQ(sent.size(), 1u);
  // In the query the slash becomes %2F, the hash of the color %23 and a space a plus sign.
  EXPECT_EQ(sent[0].query, "name=ui%2Fneeds+review&color=%2300FF00&description=Look+at+it");

  RunResult list = s.run({"label", "list", "-R", "carol/kiln"});
  EXPECT_EQ(list.out, "\nbug  Something is broken\nui/needs review  Look at it\n\n");
  RunResult dup = s.run({"label", "create", "bug", "-R", "carol/kiln"});
  EXPECT_EQ(dup.err, "Error: failed to create label: HTTP 409: label already exists\n");
  // A conflict reported by the service ends with 5, apart from 2 for a missing confirmation and 3
  // for something not found.
  EXPECT_EQ(dup.exitCode, 5);

  // Without a terminal nothing is deleted.
  RunResult refused = s.run({"label", "delete", "ui/needs review", "-R", "carol/kiln"});
  EXPECT_EQ(refused.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(labelsJson().size(), 2u);

  // The step waits for the prompt and then types the whole name; the carriage return is what the
  // Enter key sends.
  RunResult typed = s.runPty({"label", "delete", "ui/needs review", "-R", "carol/kiln"},
                             {{"Type the label name to confirm: ", "ui/needs review\r"}});
  EXPECT_EQ(typed.exitCode, 0) << typed.out;
  EXPECT_NE(typed.out.find("✗ Deleted label ui/needs review from carol/kiln"), std::string::npos) << typed.out;
  // In a path a plus sign would stand for itself, so the space has to be %20 here, and the slash
  // is escaped to keep the name one segment.
  EXPECT_EQ(s.service().requests("DELETE", "/api/v5/repos/carol/kiln/labels/ui%2Fneeds%20review").size(), 1u);
  Json left = labelsJson();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["name"], "bug");

  RunResult json = s.run({"label", "delete", "bug", "-R", "carol/kiln", "--yes", "--json"});
  EXPECT_EQ(Json::parse(json.out), Json::parse(R"({"name":"bug","owner":"carol","repo":"kiln","action":"deleted"})"));
  EXPECT_TRUE(labelsJson().empty());
  // The label went in the step before, so --yes gets past the confirmation and the run fails on
  // the missing label instead.
  RunResult gone = s.run({"label", "delete", "bug", "-R", "carol/kiln", "--yes"});
  EXPECT_EQ(gone.exitCode, 3);
}

TEST_F(LabelMilestoneTest, MilestoneIsCreatedEditedViewedWithItsIssuesAndDeleted) {
  RunResult made = s.run({"milestone", "create", "v1.0", "-R", "carol/kiln", "-D", "2030-01-31", "-d", "First cut"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out, "✓ Created milestone #1 v1.0 in carol/kiln\n");
  // Seeded after the milestone exists, because two issues refer to it by number. They are numbered
  // in this order: 1 closed, 2 open, and 3 outside the milestone.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"issues": [
      {"repo": "carol/kiln", "title": "Kiln cracks", "milestone": 1, "state": "closed"},
      {"repo": "carol/kiln", "title": "Glaze runs", "milestone": 1},
      {"repo": "carol/kiln", "title": "Unplanned"}]})")));

  // Only the description changes; the rest is carried over from the service.
  RunResult edited = s.run({"ms", "edit", "1", "-R", "carol/kiln", "--description", "Second cut"});
  ASSERT_EQ(edited.exitCode, 0) << edited.err;
  EXPECT_EQ(edited.out, "✓ Updated milestone #1 in carol/kiln\n");
  auto patch = s.service().requests("PATCH", "/api/v5/repos/carol/kiln/milestones/1");
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(Json::parse(patch[0].body),
            Json::parse(R"({"title":"v1.0","description":"Second cut","state":"open","due_on":"2030-01-31"})"));

  RunResult view = s.run({"milestone", "view", "1", "-R", "carol/kiln"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  // Issue 3 has no milestone, so the totals are 2 = 1 closed + 1 open.
  EXPECT_EQ(view.out,
            "\nv1.0 #1\n  State: open\n  Due: 2030-01-31\n\nSecond cut\n\n"
            "Issues (2 total, 1 closed, 1 open)\n\n"
            "Closed:\n  #1 Kiln cracks\n\n"
            "Open:\n  #2 Glaze runs\n\n"
            "  https://quarvel.com/carol/kiln/milestones/1\n\n");
  RunResult json = s.run({"milestone", "view", "1", "-R", "carol/kiln", "--json"});
  Json j = Json::parse(json.out);
  EXPECT_EQ(j["total_issues"], 2);
  EXPECT_EQ(j["closed_issues"], 1);
  // The JSON keeps its own order: issue 2 comes first here, although the text view starts with the
  // closed issue 1.
  EXPECT_EQ(j["issues"][0]["title"], "Glaze runs");

  // Closing asks for the word; without a terminal it is refused before any request.
  s.service().clearRequests();
  RunResult refused = s.run({"milestone", "edit", "1", "-R", "carol/kiln", "--state", "closed"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(s.service().requests().empty());
  RunResult closed = s.runPty({"milestone", "edit", "1", "-R", "carol/kiln", "--state", "closed"},
                              {{"Type 'closed' to confirm: ", "closed\r"}});
  EXPECT_EQ(closed.exitCode, 0) << closed.out;
  RunResult list = s.run({"milestone", "list", "-R", "carol/kiln"});
  // A closed milestone still appears in the plain list.
  EXPECT_EQ(list.out, "\n#1  closed  v1.0\n    Second cut\n\n");

  RunResult wrong = s.runPty({"milestone", "delete", "1", "-R", "carol/kiln"},
                             {{"Type the milestone number to confirm: ", "2\r"}});
  EXPECT_EQ(wrong.exitCode, 2);
  // The warning names the title, which was not on the command line, so the milestone is looked up
  // before the prompt.
  EXPECT_NE(wrong.out.find("! This will delete milestone #1 v1.0"), std::string::npos) << wrong.out;
  EXPECT_TRUE(s.service().requests("DELETE", "/api/v5/repos/carol/kiln/milestones/1").empty());

  RunResult deleted = s.runPty({"milestone", "delete", "1", "-R", "carol/kiln"},
                               {{"Type the milestone number to confirm: ", "1\r"}});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.out;
  EXPECT_NE(deleted.out.find("✗ Deleted milestone #1 from carol/kiln"), std::string::npos) << deleted.out;
  RunResult missing = s.run({"milestone", "view", "1", "-R", "carol/kiln"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_TRUE(missing.err.starts_with("Error: milestone #1 not found in carol/kiln: HTTP 404")) << missing.err;
  // With its only milestone gone, the list prints a sentence instead of blank lines.
  EXPECT_EQ(s.run({"milestone", "list", "-R", "carol/kiln"}).out, "No milestones found\n");
}

}  // namespace
}  // namespace qv::e2e
