/*
 * Checks that the schema, the help topic and shell completion agree on the subcommands of `repo`,
 * by comparing what these three commands print with one list.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "repo_fixtures.h"

namespace qv {
namespace {

using testkit::runQv;

// A new subcommand must be added here at its sorted place: the schema's list is compared whole and
// in order, while help and completion are searched for each name.
const std::vector<std::string> kCommands = {"clone", "create", "delete", "fork", "list",
                                            "log",   "stats",  "sync",   "view"};

TEST(RepoGroup, SchemaHelpAndCompletionKnowEveryCommand) {
  auto schema = runQv({"schema", "repo"});
  ASSERT_EQ(schema.exitCode, 0) << schema.err;
  Json j = Json::parse(schema.out);
  EXPECT_EQ(j["topic"], "repo");
  std::vector<std::string> names;
  for (const auto& c : j["subcommands"]) names.push_back(c["name"]);
  EXPECT_EQ(names, kCommands);

  auto topic = runQv({"help", "--topic", "repo", "--json"});
  ASSERT_EQ(topic.exitCode, 0) << topic.err;
  std::vector<std::string> paths;
  Json listed = Json::parse(topic.out);
  for (const auto& c : listed["commands"]) paths.push_back(c["path"]);
  for (const auto& n : kCommands)
    EXPECT_NE(std::find(paths.begin(), paths.end(), "qv repo " + n), paths.end()) << n;

  auto complete = runQv({"__complete", "repo", ""});
  // The tab ends the name, so a longer name starting with the same letters does not count.
  for (const auto& n : kCommands) EXPECT_NE(complete.out.find(n + "\t"), std::string::npos) << n;
  // Asks for the values of a flag instead of subcommand names.
  auto flags = runQv({"__complete", "repo", "clone", "o/r", "--git-protocol", ""});
  EXPECT_EQ(flags.out, "https\nssh\n:4\n");
}

}  // namespace
}  // namespace qv
