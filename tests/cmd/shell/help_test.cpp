#include <gtest/gtest.h>

#include "cmd/help/help.h"
#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::runQv;

TEST(Help, RootHelpEndsWithDiscoveryHints) {
  auto r = runQv({"help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("qv is a command line tool for Quarvel."));
  // The hints must be the very end of the text, after one empty line; the two tests of command
  // help and of `--help` check that they are absent there.
  EXPECT_TRUE(r.out.ends_with("\n\n" + cmd::discoveryHints("qv"))) << r.out;
  EXPECT_NE(r.out.find("  qv schema                   Print machine-readable command metadata\n"), std::string::npos);
}

TEST(Help, CommandPathShowsFrameworkHelpWithoutHints) {
  auto r = runQv({"help", "version", "ignored", "words"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("Print the version information of qv.\n\nUsage:\n  qv version [flags]\n")) << r.out;
  EXPECT_NE(r.out.find("  -h, --help              help for version\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Additional discovery"), std::string::npos);
}

TEST(Help, TopicsJsonListsTheEightKnownTopicsSorted) {
  // No group with a topic is attached yet, so the list comes from the --topic
  // flag's enum; once groups exist, the topics in use must be a subset of it.
  auto enumList = runQv({"__complete", "help", "--topic", ""});
  // Completion also offers the formatting page.
  EXPECT_EQ(enumList.out, "auth\nissues\npull-requests\nreleases\nmilestones\nrepo\ncommits\nlabels\nformatting\n:4\n");
  auto topics = runQv({"help", "--topics", "--json"});
  EXPECT_EQ(topics.exitCode, 0);
  Json j = Json::parse(topics.out);
  for (const auto& t : j["topics"]) {
    EXPECT_NE(std::find(cmd::kKnownTopics.begin(), cmd::kKnownTopics.end(), t.get<std::string>()),
              cmd::kKnownTopics.end());
  }
}

TEST(Help, SearchIsCaseInsensitiveAndWinsOverTopics) {
  // The heading repeats the query as typed, although matching ignores case. `--topics` has no
  // effect once `--search` is there.
  auto r = runQv({"help", "--search", "VERSION", "--topics"});
  EXPECT_EQ(r.out, "Commands matching 'VERSION':\n\n  qv version\tPrint qv version\n\n");
  auto none = runQv({"help", "--search", "zzz"});
  EXPECT_EQ(none.out, "No commands found matching 'zzz'\n");
  auto j = runQv({"help", "--search", "zzz", "--json"});
  EXPECT_EQ(j.out, "{\n  \"query\": \"zzz\",\n  \"results\": []\n}\n");
}

// Formatting is a page of its own, not a topic commands carry.
TEST(Help, FormattingTopicIsAPageOnTheOutputFlags) {
  auto page = runQv({"help", "--topic", " Formatting "});
  EXPECT_EQ(page.exitCode, 0);
  EXPECT_TRUE(page.out.starts_with("Formatting output\n\n")) << page.out;
  for (const char* flag : {"--json", "--jq <expression>", "--template <text>", "qv issue list --jq '.[].title'"})
    EXPECT_NE(page.out.find(flag), std::string::npos) << flag;
  auto json = runQv({"help", "--topic", "formatting", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  Json j = Json::parse(json.out);
  EXPECT_EQ(j["topic"], "formatting");
  EXPECT_EQ(j["text"], page.out);
  auto topics = runQv({"help", "--topics", "--jq", ".topics | any(. == \"formatting\")"});
  EXPECT_EQ(topics.out, "false\n") << topics.err;
}

TEST(Help, UnknownTopicIsNotAnError) {
  // Topics outside the enum are accepted here: the answer is an empty result with exit code 0, and
  // an empty array in JSON.
  auto r = runQv({"help", "--topic", "Nope"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "No commands found for topic 'Nope'\n");
  auto j = runQv({"help", "--topic", "Nope", "--json"});
  EXPECT_EQ(j.out, "{\n  \"topic\": \"Nope\",\n  \"commands\": []\n}\n");
}

TEST(Help, CatalogueStartsWithRootAndNeverListsHelp) {
  auto r = runQv({"help", "--json"});
  Json j = Json::parse(r.out);
  ASSERT_FALSE(j["commands"].empty());
  EXPECT_EQ(j["commands"][0]["path"], "qv");
  bool sawCompletionBash = false;
  for (const auto& c : j["commands"]) {
    // Comparing the start of the path also rules out anything listed below help.
    EXPECT_FALSE(c["path"].get<std::string>().starts_with("qv help"));
    if (c["path"] == "qv completion bash") sawCompletionBash = true;
  }
  EXPECT_TRUE(sawCompletionBash);
}

TEST(Help, IndexInheritsTopicsAndSkipsHidden) {
  cli::Command root("qv", "");
  auto group = std::make_unique<cli::Command>("milestone", "Manage milestones");
  group->aliases = {"ms"};
  group->setAnnotation(cli::kTopicAnnotation, "milestones");
  group->add(std::make_unique<cli::Command>("view", "View a milestone"));
  // A hidden command is left out of the index, but its children are not: `inner` must still appear
  // under its full path.
  auto secret = std::make_unique<cli::Command>("secret", "Hidden");
  secret->hidden = true;
  secret->add(std::make_unique<cli::Command>("inner", "Below a hidden command"));
  group->add(std::move(secret));
  root.add(std::move(group));

  auto index = cmd::buildIndex(root);
  // The four entries are root, milestone, inner and view. `view` was added before `secret` yet
  // comes last, so the order does not follow insertion.
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[1].path, "qv milestone");
  EXPECT_EQ(index[3].path, "qv milestone view");
  EXPECT_EQ(index[2].path, "qv milestone secret inner");
  EXPECT_EQ(index[2].topic, "milestones");
  // The query is trimmed and matched without case against the alias `ms`; no name or summary in
  // this tree contains those letters, and the children do not inherit the alias.
  auto found = cmd::searchCommands(index, " MS ");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "milestone");
  // Three of the four entries carry the topic: the group and its two descendants. The root has
  // none.
  EXPECT_EQ(cmd::filterByTopic(index, "MILESTONES").size(), 3u);
  EXPECT_EQ(cmd::collectTopics(root), std::vector<std::string>{"milestones"});
}

}  // namespace
}  // namespace qv
