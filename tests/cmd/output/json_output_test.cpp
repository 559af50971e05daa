// --json, --jq and --template as every command that prints data takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

const Json kPr = {{"id", 70},
                  {"number", 7},
                  {"title", "Add \x1b[31mlogin"},
                  {"state", "open"},
                  {"user", {{"id", 1}, {"login", "alice"}}},
                  {"head", {{"ref", "feature"}, {"sha", "abc"}}}};

TEST(JsonOutputFlags, BadFlagsAreRefusedBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string errStart;
    int code;
  };
  const std::vector<Case> cases = {
      {{"label", "list", "-R", "o/r", "--jq", ".["}, "Error: invalid --jq expression: syntax error, unexpected", 2},
      {{"pr", "view", "7", "-R", "o/r", "--jq", "nosuch"}, "Error: invalid --jq expression: nosuch/0 is not defined", 2},
      {{"pr", "view", "7", "-R", "o/r", "--jq", ".", "--template", "x"}, "Error: --jq cannot be combined with --template\n", 2},
      {{"release", "view", "v1", "-R", "o/r", "--json", "--template", "x"}, "Error: --json cannot be combined with --template\n", 2},
      {{"pr", "list", "-R", "o/r", "--jq", ".", "--format", "table"}, "Error: --jq cannot be combined with --format unless --format json\n", 2},
      {{"repo", "view", "o/r", "--template", "{{.Name"}, "Error: invalid template: template: view:1: unclosed action", 1},
      // signed out: the flags are still checked first
      {{"issue", "list", "-R", "o/r", "--jq", "{"}, "Error: invalid --jq expression: ", 2},
  };
  for (const Case& c : cases) {
    CmdRunner r;
    if (c.args[0] != "issue") r.login();
    auto res = r.run(c.args);
    EXPECT_TRUE(res.err.starts_with(c.errStart)) << res.err;
    EXPECT_EQ(res.exitCode, c.code) << res.err;
    EXPECT_EQ(res.out, "");
    EXPECT_TRUE(r.http->requests().empty()) << res.err;
  }
}

TEST(JsonOutputFlags, JqFiltersTheDocumentJsonWouldPrint) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/o/r/pulls/7", 200, kPr);
  r.http->respondJson("GET", "/api/v5/repos/o/r/pulls/7", 200, kPr);
  auto whole = r.run({"pr", "view", "7", "-R", "o/r", "--json"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  auto filtered = r.run({"pr", "view", "7", "-R", "o/r", "--jq", "{n: .number, login: .user.login}, .title"});
  ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
  // In a pipe the string keeps its bytes, as jq writes it.
  EXPECT_EQ(filtered.out, "{\n  \"n\": 7,\n  \"login\": \"alice\"\n}\nAdd \x1b[31mlogin\n");
  EXPECT_NE(whole.out.find("\"title\": \"Add \\u001b[31mlogin\""), std::string::npos) << whole.out;
}

TEST(JsonOutputFlags, OnATerminalJqResultsPassTheTerminalFilter) {
  CmdRunner r;
  r.login();
  r.io->setStdoutTTY(true);
  r.http->respondJson("GET", "/api/v5/repos/o/r/pulls/7", 200, kPr);
  auto res = r.run({"pr", "view", "7", "-R", "o/r", "--jq", ".title"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "Add ^[[31mlogin\n");
}

TEST(JsonOutputFlags, ARuntimeErrorExitsOneAfterTheResultsBeforeIt) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/o/r/labels", 200,
                      Json::array({{{"id", 1}, {"name", "bug"}}, {{"id", 2}, {"name", "ui"}}}));
  auto res = r.run({"label", "list", "-R", "o/r", "--jq", ".[] | if .name == \"ui\" then error(\"no ui\") else .name end"});
  EXPECT_EQ(res.out, "bug\n");
  EXPECT_EQ(res.err, "Error: no ui\n");
  EXPECT_EQ(res.exitCode, 1);
  // Even version, whose JSON write failures are dropped, reports the program's error.
  auto version = r.run({"version", "--jq", ".version | error"});
  EXPECT_EQ(version.err, "Error: 1.2.3\n");
  EXPECT_EQ(version.exitCode, 1);
}

TEST(JsonOutputFlags, TemplatesSeeRecordsOrTheCommandsOwnDocument) {
  CmdRunner r;
  r.login();
  r.http->respondJson("GET", "/api/v5/repos/o/r/pulls/7", 200, kPr);
  // A record by its field names; a record behind an optional field prints as {...}.
  auto view = r.run({"pr", "view", "7", "-R", "o/r", "--template", "{{.Number}} {{.User.Login}} {{.User}}"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_TRUE(view.out.starts_with("7 alice {1 alice")) << view.out;

  // A result document of the command's own, by its keys.
  auto status = r.run({"auth", "status", "--template", "{{.hostname}} {{.logged_in}}"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  EXPECT_TRUE(status.out.starts_with("quarvel.com ")) << status.out;

  // An empty listing is still data: the template runs, the "No ... found" text does not.
  r.http->respondJson("GET", "/api/v5/repos/o/r/releases", 200, Json::array());
  auto none = r.run({"release", "list", "-R", "o/r", "--template", "{{len .}} releases\n"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "0 releases\n");
}

TEST(JsonOutputFlags, ListTemplatesFormatTimesInTheListsTimeFormat) {
  CmdRunner r;
  r.login();
  const Json issues = Json::array({{{"id", 1}, {"number", "5"}, {"title", "t"}, {"state", "open"},
                                    {"updated_at", "2024-03-05T14:07:00+08:00"}}});
  r.http->respondJson("GET", "/api/v5/repos/o/r/issues", 200, issues);
  auto res = r.run({"issue", "list", "-R", "o/r", "--template", "{{range .}}{{time .UpdatedAt}}{{end}}"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "2024-03-05 14:07");
}

// The contract holds for the whole tree: no command declares --json without
// the other two, so none can print data that --jq or --template cannot reach.
TEST(JsonOutputFlags, EveryCommandWithJsonTakesJqAndTemplate) {
  auto schema = testkit::runQv({"schema"});
  ASSERT_EQ(schema.exitCode, 0) << schema.err;
  size_t withJson = 0;
  std::vector<const Json*> pending;
  Json root = Json::parse(schema.out);
  pending.push_back(&root);
  while (!pending.empty()) {
    const Json& c = *pending.back();
    pending.pop_back();
    if (c.contains("subcommands"))
      for (const auto& sub : c.at("subcommands")) pending.push_back(&sub);
    std::vector<std::string> names;
    for (const auto& f : c.value("flags", Json::array())) names.push_back(f["name"]);
    auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (!has("json")) continue;
    ++withJson;
    EXPECT_TRUE(has("jq")) << c["path"];
    EXPECT_TRUE(has("template")) << c["path"];
  }
  EXPECT_GT(withJson, 40u);
}

}  // namespace
}  // namespace qv
