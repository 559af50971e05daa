/*
 * Runs label create, list and delete against a fake HTTP layer and checks the text, JSON and exit
 * codes together with the requests that were recorded. Answers queued for the same method and path
 * are handed out in order, so several runs in a test can each get their own. Create insists on -R,
 * whereas list can fall back to the base repository of the runner. Delete sends its request only
 * after a typed name or --yes, and with --dry-run sends none.
 */
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

constexpr const char* kLabels = "/api/v5/repos/o/r/labels";

TEST(LabelCreate, SendsNameColourAndDescriptionAndReports) {
  CmdRunner r;
  r.login();
  // This ID is 2^53 + 1, the first positive whole number a double cannot hold, so it would come
  // out changed if it passed through floating point. The second answer uses a text ID, which is
  // accepted as well.
  r.http->respondJson("POST", kLabels, 201, {{"id", 9007199254740993LL}, {"name", "good first"}, {"color", "#ededed"}});
  r.http->respondJson("POST", kLabels, 201, {{"id", "L7"}, {"name", "bug"}, {"color", "#FF0000"}});
  auto text = r.run({"label", "create", "good first", "-R", "o/r", "-d", "Easy & small"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, "✓ Created label good first (ID: 9007199254740993) in o/r\n");
  auto json = r.run({"label", "create", "bug", "--repo", "o/r", "--color", "#FF0000", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out, "{\n  \"id\": \"L7\",\n  \"name\": \"bug\",\n  \"color\": \"#FF0000\",\n  \"description\": \"\"\n}\n");
  const auto& reqs = r.http->requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The fields travel in the query string, in a fixed order rather than alphabetically. Without
  // --color the value is #ededed; # becomes %23 and & becomes %26, as either would otherwise end
  // the value early.
  EXPECT_EQ(reqs[0].query, "name=good+first&color=%23ededed&description=Easy+%26+small");
  EXPECT_EQ(reqs[0].authorization, "Bearer tok-123");
  // With no -d the description key is left out of the request, though the JSON output still shows
  // it as an empty string.
  EXPECT_EQ(reqs[1].query, "name=bug&color=%23FF0000");
}

TEST(LabelCreate, RefusesBeforeSending) {
  struct Case {
    std::vector<std::string> args;
    bool loggedIn;
    std::string err;
    int code;
  };
  const std::string hex = "Error: --color must be in hex format (e.g., #ff0000)\n";
  // A colour is # followed by exactly six hex digits, so three digits, seven digits and the letter
  // g are all refused.
  const std::vector<Case> cases = {
      {{"-R", "o/r", "-c", "ff0000"}, true, hex, 2},
      {{"-R", "o/r", "-c", "#f00"}, true, hex, 2},
      {{"-R", "o/r", "-c", "#ff00000"}, true, hex, 2},
      {{"-R", "o/r", "-c", "#gg0000"}, true, hex, 2},
      // the repository is never taken from the working copy
      {{}, true, "Error: no repository specified. Use -R owner/repo\n", 2},
      {{"-R", "not a repo"}, true, "Error: invalid repository format: not a repo\n", 2},
      // authentication is checked before the colour
      {{"-R", "o/r", "-c", "red"}, false, "Error: not authenticated. Run: qv auth login\n", 4},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    if (c.loggedIn) r.login();
    // A base repository is set even so, which makes the case without -R prove that create does not
    // use it.
    r.setBaseRepo("o/r");
    std::vector<std::string> args{"label", "create", "bug"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, c.err);
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_TRUE(r.http->requests().empty());
  }
  auto noName = testkit::runQv({"label", "create"});
  EXPECT_EQ(noName.err, "Error: accepts 1 arg(s), received 0\n");
  EXPECT_EQ(noName.exitCode, 2);
}

TEST(LabelCreate, ServiceFailureIsWrappedAndClassified) {
  CmdRunner r;
  r.login();
  r.http->respond("POST", kLabels, 409, R"({"message":"label already exists"})");
  auto res = r.run({"label", "create", "bug", "-R", "o/r"});
  EXPECT_EQ(res.err, "Error: failed to create label: HTTP 409: label already exists\n");
  EXPECT_EQ(res.exitCode, 5);
}

TEST(LabelList, PrintsNamesAndDescriptionsOfOnePage) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  Json labels = Json::array({{{"id", 1}, {"name", "bug"}, {"color", "#f00"}, {"description", "Broken"}},
                             {{"id", 2}, {"name", "ui"}, {"color", "#0f0"}}});
  r.http->respondJson("GET", kLabels, 200, labels);
  auto res = r.run({"label", "list", "--limit", "50", "--page", "2"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The two spaces after the name are printed even when there is no description, as for ui.
  EXPECT_EQ(res.out, "\nbug  Broken\nui  \n\n");
  EXPECT_EQ(r.http->requests()[0].query, "page=2&per_page=50");

  r.http->respondJson("GET", "/api/v5/repos/x/y/labels", 200, labels);
  auto json = r.run({"label", "list", "-R", "x/y", "--page", "0", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(Json::parse(json.out), Json::parse(R"([
    {"id":1,"name":"bug","color":"#f00","description":"Broken"},
    {"id":2,"name":"ui","color":"#0f0","description":""}])"));
  // Page 0 is left out of the query, and the default page size of 30 is sent.
  EXPECT_EQ(r.http->requests()[1].query, "per_page=30");

  // Names are bold and never padded, so the descriptions do not line up.
  r.io->setStdoutTTY(true);
  r.io->setColorEnabled(true);
  r.http->respondJson("GET", kLabels, 200, labels);
  // The reset code comes right after the name, so the spaces and the description stay plain.
  EXPECT_EQ(r.run({"label", "list"}).out, "\n\x1b[1mbug\x1b[0m  Broken\n\x1b[1mui\x1b[0m  \n\n");
}

TEST(LabelList, EmptyListAndFailure) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", kLabels, 200, Json::array());
  r.http->respondJson("GET", kLabels, 200, Json::array());
  r.http->respond("GET", kLabels, 404, R"({"message":"Not Found"})");
  EXPECT_EQ(r.run({"label", "list", "-R", "o/r"}).out, "No labels found\n");
  EXPECT_EQ(r.run({"label", "list", "-R", "o/r", "--json"}).out, "[]\n");
  auto failed = r.run({"label", "list", "-R", "o/r"});
  EXPECT_EQ(failed.err, "Error: failed to list labels: HTTP 404: Not Found\n");
  EXPECT_EQ(failed.exitCode, 3);

  CmdRunner outside;
  outside.login();
  auto noRepo = outside.run({"label", "list"});
  EXPECT_EQ(noRepo.err, "Error: not in a git repository\n");
  EXPECT_EQ(noRepo.exitCode, 2);
}

TEST(LabelDelete, DryRunNeedsNoCredentialsNorNetwork) {
  // The runner is never logged in, so passing here means the dry run does not depend on
  // authentication.
  CmdRunner r;
  auto text = r.run({"label", "delete", "needs review", "-R", "o/r", "--dry-run"});
  EXPECT_EQ(text.out, "Dry run: would delete label needs review from o/r\n");
  auto json = r.run({"label", "delete", "needs review", "-R", "o/r", "--dry-run", "--json"});
  EXPECT_EQ(json.out,
            "{\n  \"name\": \"needs review\",\n  \"owner\": \"o\",\n  \"repo\": \"r\",\n  \"action\": \"dry_run\"\n}\n");
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_TRUE(r.http->requests().empty());
}

TEST(LabelDelete, TypedConfirmationThenEscapedPath) {
  CmdRunner r;
  r.login();
  r.answerPrompt("  ui/needs review \n");
  // The slash must become %2F, or the name would split into two path segments; the space becomes
  // %20, not the plus used in queries.
  r.http->respond("DELETE", "/api/v5/repos/o/r/labels/ui%2Fneeds%20review", 204);
  auto res = r.run({"label", "delete", "ui/needs review", "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.err, "! This will delete label ui/needs review\nType the label name to confirm: ");
  EXPECT_EQ(res.out, "✗ Deleted label ui/needs review from o/r\n");
  ASSERT_EQ(r.http->requests().size(), 1u);
  EXPECT_EQ(r.http->requests()[0].path, "/api/v5/repos/o/r/labels/ui%2Fneeds%20review");

  r.http->respond("DELETE", "/api/v5/repos/o/r/labels/bug", 204);
  auto json = r.run({"label", "delete", "bug", "-R", "o/r", "--yes", "--json"});
  EXPECT_EQ(json.out, "{\n  \"name\": \"bug\",\n  \"owner\": \"o\",\n  \"repo\": \"r\",\n  \"action\": \"deleted\"\n}\n");
}

TEST(LabelDelete, NothingIsSentWithoutAMatchingConfirmation) {
  struct Case {
    std::string answer;
    bool tty;
    std::string err;
  };
  // The name is matched with case, so Bug does not confirm bug. In the second case the answer is
  // right, but without a terminal it is not accepted.
  const Case cases[] = {
      {"Bug\n", true, "Error: confirmation did not match expected value\n"},
      {"bug\n", false, "Error: confirmation required in non-interactive mode; rerun with --yes\n"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    r.answerPrompt(c.answer);
    r.io->setStdinTTY(c.tty);
    auto res = r.run({"label", "delete", "bug", "-R", "o/r"});
    // Only the end is compared, because a prompt may already stand in the error text before the
    // message.
    EXPECT_TRUE(res.err.ends_with(c.err)) << res.err;
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());
  }
  // A name that would leave the labels collection is refused.
  CmdRunner r;
  r.login();
  // --yes gets past the confirmation, so the refusal is about the name itself, and it exits with 1
  // rather than the 2 of a usage error.
  auto dots = r.run({"label", "delete", "..", "-R", "o/r", "--yes"});
  EXPECT_EQ(dots.exitCode, 1);
  EXPECT_TRUE(dots.err.starts_with("Error: failed to delete label: ")) << dots.err;
  EXPECT_TRUE(r.http->requests().empty());
}

}  // namespace
}  // namespace qv
