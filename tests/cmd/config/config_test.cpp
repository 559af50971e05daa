/*
 * Checks how config set, get and list store settings per host and decide which value is in force.
 * A value can come from an environment variable, from the config file in the runner's own
 * directory or from a built-in default, and the tests set up these sources before running a
 * command. They then compare the printed value, the named source and often the raw file text. The
 * environment and the file belong to one runner and persist between its runs, so table tests build
 * a new runner for each row.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;

// A runner whose environment holds none of the settings' variables.
struct ConfigRunner : CmdRunner {
  ConfigRunner() {
    // A null value means the variable is not set. The rows that expect "default" or "config" as
    // the source depend on all six being absent.
    for (const char* var : {"QV_BROWSER", "BROWSER", "QV_EDITOR", "EDITOR", "QV_PAGER", "PAGER"}) env.set(var, nullptr);
  }
  std::string configPath() const { return configDir.file("config.json"); }
  std::string configText() const {
    return std::filesystem::exists(configPath()) ? testkit::readFile(configPath()) : std::string("<none>");
  }
};

TEST(ConfigCmd, SetThenGetPrintsTheStoredValueAndEmptyRemovesIt) {
  ConfigRunner r;
  // The key is trimmed and lowercased before it is looked up, so " Editor " is stored as "editor".
  auto set = r.run({"config", "set", " Editor ", "nano"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "");  // not a terminal: nothing to confirm
  EXPECT_EQ(r.run({"config", "get", "editor"}).out, "nano\n");
  // The whole text is pinned, including the indent and the missing newline at the end. The value
  // sits under the active host, not at the top level.
  EXPECT_EQ(r.configText(), "{\n  \"version\": 1,\n  \"hosts\": {\n    \"quarvel.com\": {\n      \"editor\": \"nano\"\n    }\n  }\n}");
  struct stat st {};
  ASSERT_EQ(::stat(r.configPath().c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. 0600 means that the owner alone
  // can read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(r.run({"config", "set", "editor", ""}).exitCode, 0);
  // After the removal get falls back to the default, while the host's entry stays in the file as
  // an empty object.
  EXPECT_EQ(r.run({"config", "get", "editor"}).out, "vim\n");
  EXPECT_EQ(r.configText(), "{\n  \"version\": 1,\n  \"hosts\": {\n    \"quarvel.com\": {}\n  }\n}");
}

TEST(ConfigCmd, GetJsonNamesTheSourceOfEachKey) {
  struct Case {
    const char* key;
    const char* var;       // set to "from-env" when not null
    const char* stored;    // stored first when not null
    const char* value;
    const char* source;
  };
  // Read together, the rows give the precedence. For editor and pager a variable beats the stored
  // value, which beats the default. For browser, QV_BROWSER beats the stored value, but BROWSER
  // counts only when nothing is stored.
  const Case cases[] = {
      {"editor", nullptr, nullptr, "vim", "default"},
      {"editor", nullptr, "nano", "nano", "config"},
      {"editor", "EDITOR", "nano", "from-env", "environment"},
      {"editor", "QV_EDITOR", nullptr, "from-env", "environment"},
      {"pager", nullptr, nullptr, "less", "default"},
      {"pager", "PAGER", "more", "from-env", "environment"},
      {"browser", nullptr, nullptr, "", "default"},
      {"browser", "QV_BROWSER", "firefox", "from-env", "environment"},
      // BROWSER is the last resort: the stored browser comes first.
      {"browser", "BROWSER", "firefox", "firefox", "config"},
      {"browser", "BROWSER", nullptr, "from-env", "environment"},
  };
  for (const auto& c : cases) {
    // Null pointers cannot be appended to a string, so a dash stands in for them in the trace.
    SCOPED_TRACE(std::string(c.key) + " " + (c.var ? c.var : "-") + " " + (c.stored ? c.stored : "-"));
    ConfigRunner r;
    if (c.stored) {
      ASSERT_EQ(r.run({"config", "set", c.key, c.stored}).exitCode, 0);
    }
    if (c.var) r.env.set(c.var, "from-env");
    auto got = r.run({"config", "get", c.key, "--json"});
    ASSERT_EQ(got.exitCode, 0) << got.err;
    Json j = Json::parse(got.out);
    // Doubled braces are how fmt writes a literal brace. Both sides are parsed, so member order
    // and spacing do not matter.
    EXPECT_EQ(j, Json::parse(fmt::format(R"({{"host":"quarvel.com","key":"{}","value":"{}","source":"{}"}})", c.key,
                                         c.value, c.source)));
  }
}

TEST(ConfigCmd, BadKeysFailWithExitOneAndChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"config", "set", "colour", "x"}, "Error: unsupported config key\n"},
      {{"config", "set", "  ", "x"}, "Error: config key is required\n"},
      {{"config", "get", "token"}, "Error: unsupported config key\n"},
      {{"config", "get", ""}, "Error: config key is required\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " '" + c.args[2] + "'");
    ConfigRunner r;
    // Storing a pager first guarantees that a file exists whose text the failing command could
    // have changed.
    ASSERT_EQ(r.run({"config", "set", "pager", "more"}).exitCode, 0);
    std::string before = r.configText();
    auto got = r.run(c.args);
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(r.configText(), before);
  }
  ConfigRunner r;
  // A missing argument is a usage error with exit code 2, whereas a key that is present but not
  // accepted gives 1.
  EXPECT_EQ(r.run({"config", "set", "editor"}).exitCode, 2);  // the value is required, even if empty
}

TEST(ConfigCmd, AFileThatCannotBeReadIsReportedAndNeverOverwritten) {
  ConfigRunner r;
  testkit::writeFile(r.configPath(), "{ not json");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"config", "set", "editor", "nano"}, {"config", "get", "editor"}, {"config", "list"}}) {
    SCOPED_TRACE(args[1]);
    auto got = r.run(args);
    EXPECT_EQ(got.exitCode, 1);
    // The start of the message is all that is pinned, so its details may differ between the three
    // commands.
    EXPECT_TRUE(got.err.starts_with("Error: failed to ")) << got.err;
    EXPECT_EQ(testkit::readFile(r.configPath()), "{ not json");
  }
  // An environment variable decides without the file, as for every command.
  r.env.set("QV_EDITOR", "vi");
  EXPECT_EQ(r.run({"config", "get", "editor"}).out, "vi\n");
}

TEST(ConfigCmd, HostIsTheActiveOneOrTheCheckedFlag) {
  ConfigRunner r;
  // The flag's value is trimmed and lowercased like a key: what is stored under " Git.Example.COM
  // " is found again as git.example.com.
  ASSERT_EQ(r.run({"config", "set", "editor", "nano", "--host", " Git.Example.COM "}).exitCode, 0);
  EXPECT_EQ(r.run({"config", "get", "editor"}).out, "vim\n");  // quarvel.com has none
  EXPECT_EQ(r.run({"config", "get", "editor", "--host", "git.example.com"}).out, "nano\n");
  // QV_HOST changes the active host, so the same command that printed vim now prints nano.
  r.env.set("QV_HOST", "git.example.com");
  EXPECT_EQ(r.run({"config", "get", "editor"}).out, "nano\n");

  // A scheme, a port and an underscore are each enough to have the host refused.
  for (const char* bad : {"https://x.example", "x.example:443", "x_y.example"}) {
    auto got = r.run({"config", "set", "editor", "ed", "--host", bad});
    EXPECT_EQ(got.exitCode, 1) << bad;
    EXPECT_TRUE(got.err.starts_with("Error: invalid host")) << got.err;
  }
  // A host taken from the environment goes through the same check as the flag; here the slash
  // fails it.
  r.env.set("QV_HOST", "bad/host");
  EXPECT_TRUE(r.run({"config", "list"}).err.starts_with("Error: invalid host"));
}

TEST(ConfigCmd, SetWarnsWhenTheEnvironmentStillDecidesAndConfirmsOnATerminal) {
  ConfigRunner r;
  r.env.set("EDITOR", "vi");
  auto got = r.run({"config", "set", "editor", "nano"});
  EXPECT_EQ(got.exitCode, 0);
  // The warning goes to standard error and leaves the exit code at 0, so a script that sets a
  // value is not stopped by it.
  EXPECT_EQ(got.err, "! The environment sets editor, which takes precedence over the stored value\n");
  // The variable is cleared before the terminal part, which looks at the confirmation on standard
  // output.
  r.env.set("EDITOR", nullptr);
  r.io->setStdoutTTY(true);
  EXPECT_EQ(r.run({"config", "set", "pager", "more"}).out, "✓ Set pager for quarvel.com\n");
  EXPECT_EQ(r.run({"config", "set", "pager", ""}).out, "✓ Removed pager for quarvel.com\n");
}

TEST(ConfigCmd, ListPrintsEveryKeyWithItsSource) {
  ConfigRunner r;
  ASSERT_EQ(r.run({"config", "set", "browser", "firefox --new-window"}).exitCode, 0);
  r.env.set("PAGER", "more");
  // Keys come out in alphabetical order, and a value with a space is printed without quotes. The
  // three keys cover three sources: the file, the default and the environment.
  EXPECT_EQ(r.run({"config", "list"}).out, "browser=firefox --new-window\neditor=vim\npager=more\n");
  auto j = Json::parse(r.run({"config", "list", "--json"}).out);
  EXPECT_EQ(j, Json::parse(R"({"host":"quarvel.com","settings":[
      {"key":"browser","value":"firefox --new-window","source":"config"},
      {"key":"editor","value":"vim","source":"default"},
      {"key":"pager","value":"more","source":"environment"}]})"));
}

}  // namespace
}  // namespace qv
