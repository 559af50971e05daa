/*
 * Runs argument lists through small command trees and checks parsing, error messages, help, lazily
 * made subcommands, completion and positional binding. Many tests build a Tree, whose flags and
 * run callback write into its own members, call run, and then compare those members, the returned
 * Status or the text captured in out. Errors come back in the Status and help goes to the stream
 * set on the root, so the two are checked apart. The last part calls the helpers for comma lists
 * and integers directly, without a tree.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include "term/iostreams.h"

namespace qv::cli {
namespace {

// A small tree: root > issue > list, with flags of every kind.
struct Tree {
  // The flags and the run callback keep pointers into this object, so a Tree has to stay where it
  // was built; after a move they would still point at the old one.
  std::unique_ptr<Command> root = std::make_unique<Command>("qv", "root");
  StringOutStream out;
  std::string state, repo;
  bool web = false, all = false, verbose = false;
  int limit = 0;
  std::vector<std::string> labels, headers;
  Args got;
  // Tells a command that was refused from one that ran without arguments, since got is empty in
  // both cases.
  bool ran = false;

  Tree() {
    root->setOut(&out);
    auto issue = std::make_unique<Command>("issue <command>", "Manage issues");
    issue->aliases = {"issues"};
    // Declared once on the group as a persistent flag, so list and view accept it too, and help
    // for list shows it under Global Flags.
    issue->persistentFlags().addString(&repo, "repo", 'R', "", "Select a repository");
    auto list = std::make_unique<Command>("list", "List issues");
    list->args = noArgs();
    list->flags().addString(&state, "state", 's', "open", "Filter by state");
    list->flags().addBool(&web, "web", 'w', false, "Open in browser");
    list->flags().addBool(&all, "all", 'a', false, "All");
    list->flags().addBool(&verbose, "verbose", 'v', false, "Verbose");
    list->flags().addInt(&limit, "limit", 'L', 30, "Maximum number");
    list->flags().addStringSlice(&labels, "label", 'l', {}, "Labels");
    list->flags().addStringArray(&headers, "header", 'H', {}, "Headers");
    list->run = [this](Command&, const Args& a) -> Status {
      ran = true;
      got = a;
      return {};
    };
    auto view = std::make_unique<Command>("view <number>", "View an issue");
    view->args = exactArgs(1);
    // Copy the callback before list is moved into the group below; afterwards list is null. Both
    // commands then record into the same ran and got.
    view->run = list->run;
    issue->add(std::move(list));
    issue->add(std::move(view));
    root->add(std::move(issue));
  }
  Status run(const Args& args) { return execute(*root, args); }
};

TEST(Parse, AcceptsEveryFlagSpelling) {
  Tree t;
  // -wa sets two booleans from one word, while -lc is the flag l with the value c attached. That
  // value is appended to the a and b already split from "a,b". The header flag is an array, not a
  // slice, so "X: 1,2" stays one value.
  ASSERT_TRUE(t.run({"issue", "list", "--state=closed", "-L", "5", "-wa", "--label", "a,b", "-lc",
                     "-H", "X: 1,2", "--header=Y: 3", "-R", "o/r"}).ok());
  EXPECT_TRUE(t.ran);
  EXPECT_EQ(t.state, "closed");
  EXPECT_EQ(t.limit, 5);
  EXPECT_TRUE(t.web);
  EXPECT_TRUE(t.all);
  EXPECT_FALSE(t.verbose);
  EXPECT_EQ(t.labels, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(t.headers, (std::vector<std::string>{"X: 1,2", "Y: 3"}));
  EXPECT_EQ(t.repo, "o/r");
}

TEST(Parse, ShortValueAttachedAndBoolFalse) {
  Tree t;
  // L takes a value, so the rest of -L7 is that value and 7 is not looked up as another shorthand.
  ASSERT_TRUE(t.run({"issue", "list", "-L7", "--web=false", "-sclosed"}).ok());
  EXPECT_EQ(t.limit, 7);
  EXPECT_FALSE(t.web);
  EXPECT_EQ(t.state, "closed");
}

TEST(Parse, FlagsBetweenAndAfterPositionalsAndDoubleDash) {
  Tree t;
  // The flag belongs to the group and may stand before or after the subcommand name. The later
  // value replaces the earlier one, so x/y wins over o/r.
  ASSERT_TRUE(t.run({"issue", "-R", "o/r", "view", "--repo", "x/y", "12"}).ok());
  EXPECT_EQ(t.got, (Args{"12"}));
  EXPECT_EQ(t.repo, "x/y");
  Tree t2;
  // Without the double dash, -5 would be read as a shorthand flag. The dashes themselves are not
  // counted as an argument, or exactArgs(1) would refuse the call.
  ASSERT_TRUE(t2.run({"issue", "view", "--", "-5"}).ok());
  EXPECT_EQ(t2.got, (Args{"-5"}));
}

TEST(Parse, AliasFindsCommand) {
  Tree t;
  ASSERT_TRUE(t.run({"issues", "list"}).ok());
  EXPECT_TRUE(t.ran);
}

TEST(Parse, ReportsErrorsWithExactMessages) {
  struct Case {
    Args args;
    std::string want;
  };
  // Long and short spellings word their errors differently: the short form names the letter and
  // quotes the whole word, so -wz gets past w and reports 'z' in -wz. A near miss such as isue
  // earns a suggestion, bogus does not.
  const Case cases[] = {
      {{"issue", "list", "--bogus"}, "unknown flag: --bogus"},
      {{"issue", "list", "-wz"}, "unknown shorthand flag: 'z' in -wz"},
      {{"issue", "list", "--state"}, "flag needs an argument: --state"},
      {{"issue", "list", "-L"}, "flag needs an argument: 'L' in -L"},
      {{"issue", "list", "-L", "abc"}, "invalid argument \"abc\" for \"-L, --limit\" flag: not a valid integer"},
      {{"issue", "list", "--web=maybe"}, "invalid argument \"maybe\" for \"-w, --web\" flag: not a valid boolean (use true or false)"},
      {{"issue", "view"}, "accepts 1 arg(s), received 0"},
      {{"issue", "list", "extra"}, "unknown command \"extra\" for \"qv issue list\""},
      {{"issue", "bogus"}, "unknown command \"bogus\" for \"qv issue\""},
      {{"bogus"}, "unknown command \"bogus\" for \"qv\""},
      {{"isue"}, "unknown command \"isue\" for \"qv\"\n\nDid you mean this?\n\tissue\n"},
  };
  for (const auto& c : cases) {
    // A new tree for each case, so ran and out cannot carry anything over from the case before.
    Tree t;
    Status st = t.run(c.args);
    ASSERT_FALSE(st.ok()) << c.want;
    EXPECT_EQ(st.error().message(), c.want);
    EXPECT_FALSE(t.ran);
    EXPECT_EQ(t.out.str(), "") << "the framework must not print errors";
  }
}

TEST(ArgRules, MessagesMatchTheirCounts) {
  Command c("x", "");
  EXPECT_EQ(exactArgs(2)(c, {"a"}).error().message(), "accepts 2 arg(s), received 1");
  EXPECT_EQ(maximumArgs(1)(c, {"a", "b"}).error().message(), "accepts at most 1 arg(s), received 2");
  EXPECT_EQ(minimumArgs(2)(c, {"a"}).error().message(), "requires at least 2 arg(s), only received 1");
  // The limits are inclusive: two arguments satisfy a range of 1 to 2, and none at all satisfy a
  // maximum of 1.
  EXPECT_TRUE(rangeArgs(1, 2)(c, {"a", "b"}).ok());
  EXPECT_TRUE(maximumArgs(1)(c, {}).ok());
}

TEST(RequiredFlags, ListsEveryMissingFlag) {
  Tree t;
  Command* list = t.root->child("issue")->child("list");
  list->markFlagRequired("state");
  list->markFlagRequired("label");
  Status st = t.run({"issue", "list"});
  ASSERT_FALSE(st.ok());
  // The names are listed as label, state although state was marked first, so the text does not
  // depend on the order of the marking calls.
  EXPECT_EQ(st.error().message(), "required flag(s) \"label\", \"state\" not set");
  Tree t2;
  t2.root->child("issue")->child("list")->markFlagRequired("state");
  // The shorthand counts as setting the flag, though the requirement was declared under the long
  // name.
  EXPECT_TRUE(t2.run({"issue", "list", "-s", "x"}).ok());
}

TEST(Help, FlagAndGroupWithoutSubcommandPrintHelp) {
  Tree t;
  // Help wins over running: the command line is otherwise valid, yet run is not called and the
  // status is still ok.
  ASSERT_TRUE(t.run({"issue", "list", "--label", "x", "-h"}).ok());
  EXPECT_FALSE(t.ran);
  const std::string& h = t.out.str();
  EXPECT_NE(h.find("Usage:\n  qv issue list [flags]\n"), std::string::npos) << h;
  // The text column is set by the widest entry. "--header stringArray" has 20 characters and three
  // spaces follow it, so "--limit int" with 11 characters is padded by 12.
  EXPECT_NE(h.find("  -L, --limit int            Maximum number (default 30)\n"), std::string::npos) << h;
  EXPECT_NE(h.find("  -s, --state string         Filter by state (default \"open\")\n"), std::string::npos) << h;
  EXPECT_NE(h.find("Global Flags:\n  -R, --repo string   Select a repository\n"), std::string::npos) << h;

  Tree g;
  // A group has no run step of its own, so naming it alone prints its help and succeeds, whereas
  // an unknown word after it is an error.
  ASSERT_TRUE(g.run({"issue"}).ok());
  EXPECT_NE(g.out.str().find("Aliases:\n  issue, issues\n"), std::string::npos) << g.out.str();
  EXPECT_NE(g.out.str().find("Available Commands:\n  list  List issues\n  view  View an issue\n"), std::string::npos);
}

TEST(Flags, ChangedTracksCommandLineAndTypesReportSchemaNames) {
  Tree t;
  // 30 is also the default, so this shows that flagChanged records whether the flag was given and
  // not whether its value differs.
  ASSERT_TRUE(t.run({"issue", "list", "--limit", "30"}).ok());
  Command* list = t.root->child("issue")->child("list");
  EXPECT_TRUE(list->flagChanged("limit"));
  EXPECT_FALSE(list->flagChanged("state"));
  struct Case {
    const char* flag;
    const char* type;
    const char* def;
  };
  for (Case c : {Case{"state", "string", "open"}, Case{"web", "bool", "false"}, Case{"limit", "int", "30"},
                 Case{"label", "stringSlice", "[]"}, Case{"header", "stringArray", "[]"}}) {
    Flag* f = list->findFlag(c.flag);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->typeName(), c.type);
    EXPECT_EQ(f->defaultText(), c.def);
  }
}

// Two list flags that share one record of values keep the order in which
// they were given, whatever the spelling; each still has its own list.
TEST(Flags, ValuesSharingOneRecordKeepTheirOrderAcrossFlags) {
  Command root("qv", "root");
  std::vector<std::string> raw, typed;
  std::vector<GivenValue> given;
  auto api = std::make_unique<Command>("api", "Request");
  api->flags().addStringArray(&raw, "raw-field", 'f', {}, "String field").alsoInOrder(&given);
  api->flags().addStringArray(&typed, "field", 'F', {}, "Typed field").alsoInOrder(&given);
  api->run = [](Command&, const Args&) -> Status { return {}; };
  root.add(std::move(api));
  // Only the first equals sign after a long name separates the value, so --raw-field=b=x,y yields
  // b=x,y. The shorthand -F takes c=2 attached, without a separator.
  ASSERT_TRUE(execute(root, {"api", "-F", "a=1", "--raw-field=b=x,y", "-Fc=2", "-f", "d=3", "--field", "e=4"}).ok());
  std::vector<std::string> order;
  // The record holds the long name even where the shorthand was typed: -f d=3 comes out as
  // raw-field d=3.
  for (const auto& g : given) order.push_back(std::string(g.flag) + " " + g.value);
  EXPECT_EQ(order, (std::vector<std::string>{"field a=1", "raw-field b=x,y", "field c=2", "raw-field d=3", "field e=4"}));
  EXPECT_EQ(raw, (std::vector<std::string>{"b=x,y", "d=3"}));
  EXPECT_EQ(typed, (std::vector<std::string>{"a=1", "c=2", "e=4"}));
}

// Subcommands made on first look can be dropped and are made again, the same,
// on the next look; commands added directly stay.
TEST(LazyChildren, ReleasedGroupsAreMadeAgainOnTheNextLook) {
  Command root("qv", "root");
  Command& group = root.add(std::make_unique<Command>("issue <command>", "Manage issues"));
  int made = 0;
  group.addLazily([&made](Command& self) {
    ++made;
    self.add(std::make_unique<Command>("view", "View"));
    self.add(std::make_unique<Command>("list", "List"));
  });
  // Registering the maker does not call it; the first look at the children does.
  EXPECT_EQ(made, 0);
  ASSERT_EQ(group.commands().size(), 2u);
  // Children are listed by name: view was added first, yet list comes at index 0.
  EXPECT_EQ(group.commands()[0]->path(), "qv issue list");
  group.releaseLazyChildren();
  EXPECT_TRUE(group.hasSubcommands());
  ASSERT_NE(group.child("view"), nullptr);
  // The count goes up by one after the release although two looks follow, so children already made
  // again are reused and not added twice.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(group.commands().size(), 2u);

  root.releaseLazyChildren();  // made directly: nothing to drop
  EXPECT_EQ(root.commands().size(), 1u);
}

TEST(SplitCommaValues, HandlesQuotesAndEmptyFields) {
  EXPECT_EQ(*splitCommaValues("a,b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*splitCommaValues("\"a,b\",c"), (std::vector<std::string>{"a,b", "c"}));
  // A trailing comma leaves one more, empty field, while an empty text has no fields at all. A
  // quote that is never closed is an error.
  EXPECT_EQ(*splitCommaValues("a,"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(splitCommaValues("")->empty());
  EXPECT_FALSE(splitCommaValues("\"open").ok());
}

// One parser for flag values and positional numbers: sign, then digits only.
TEST(ParseInteger, SignThenDigitsWithinTheRange) {
  struct Case {
    const char* in;
    IntParse want;
    int64_t value;
  };
  const Case cases[] = {
      {"5", IntParse::Ok, 5},
      {"+7", IntParse::Ok, 7},
      {"-3", IntParse::Ok, -3},
      {"007", IntParse::Ok, 7},
      {"9223372036854775807", IntParse::Ok, INT64_MAX},
      {"-9223372036854775808", IntParse::Ok, INT64_MIN},
      {"9223372036854775808", IntParse::OutOfRange, 0},
      {"99999999999999999999999", IntParse::OutOfRange, 0},
      {"", IntParse::Invalid, 0},
      {"+", IntParse::Invalid, 0},
      {"+-5", IntParse::Invalid, 0},
      {" 5", IntParse::Invalid, 0},
      {"5 ", IntParse::Invalid, 0},
      {"0x10", IntParse::Invalid, 0},
      {"1.0", IntParse::Invalid, 0},
  };
  // The value column matters only for Ok; for the other outcomes n is not checked.
  for (const Case& c : cases) {
    int64_t n = 0;
    EXPECT_EQ(parseInteger(c.in, INT64_MIN, INT64_MAX, n), c.want) << c.in;
    if (c.want == IntParse::Ok) {
      EXPECT_EQ(n, c.value) << c.in;
    }
  }
  int64_t n = 0;
  // One above INT32_MAX: the text is a good number, but the caller's bounds decide, and the lower
  // bound is enforced just like the upper one.
  EXPECT_EQ(parseInteger("2147483648", INT32_MIN, INT32_MAX, n), IntParse::OutOfRange);
  EXPECT_EQ(parseInteger("0", 1, 10, n), IntParse::OutOfRange);
}

TEST(BindArgs, PositionalsAreStoredBeforeTheRunStep) {
  Command cmd("view <number> [name]", "View");
  int number = 0;
  std::string name;
  cmd.args = rangeArgs(1, 2);
  // Bindings take positionals in the order they are declared: the first word goes to number, the
  // second to name. With only "42" given, name stays empty.
  cmd.bindIntArg(&number, "invalid thing number");
  cmd.bindArg(&name);
  int seen = -1;
  cmd.run = [&](Command&, const Args&) {
    seen = number;
    return Status();
  };
  ASSERT_TRUE(execute(cmd, {"42"}).ok());
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(name, "");
  ASSERT_TRUE(execute(cmd, {"7", "x"}).ok());
  EXPECT_EQ(name, "x");
  seen = -1;
  // The words count as valid for rangeArgs, but the conversion fails before run is reached, so
  // seen keeps the -1 set just above. The message is the bound text, a colon and the offending
  // word.
  Status bad = execute(cmd, {"4x"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "invalid thing number: 4x");
  EXPECT_EQ(exitCode(&bad.error()), 2);
  EXPECT_EQ(seen, -1);
}

TEST(Completion, ListsSubcommandsFlagsAndEnumValues) {
  Tree t;
  t.root->child("issue")->child("list")->setFlagEnum("state", {"open", "closed", "all"});
  auto answer = [](Tree& tr, Args words) {
    // One tree answers all the queries, so the output of the previous one has to go first.
    tr.out.clear();
    EXPECT_TRUE(tr.run(words).ok());
    return tr.out.str();
  };
  EXPECT_EQ(answer(t, {"__complete", "iss"}), "issue\tManage issues\n:4\n");
  EXPECT_EQ(answer(t, {"__complete", "issue", "list", "--st"}), "--state\tFilter by state\n:4\n");
  EXPECT_EQ(answer(t, {"__complete", "issue", "list", "--state", ""}), "open\nclosed\nall\n:4\n");
  EXPECT_EQ(answer(t, {"__complete", "issue", "list", "-s", "c"}), "closed\n:4\n");
  // The word being completed includes the flag name, so the candidate repeats --state= in front of
  // the value. With the value in a word of its own, the bare value is offered.
  EXPECT_EQ(answer(t, {"__complete", "issue", "list", "--state=c"}), "--state=closed\n:4\n");
  // No values are known for a free-form flag, so there are no candidates and the closing line is
  // :0, not :4.
  EXPECT_EQ(answer(t, {"__complete", "issue", "list", "--label", ""}), ":0\n");
}

}  // namespace
}  // namespace qv::cli
