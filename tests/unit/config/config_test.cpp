/*
 * Exercises FileConfig on config.json by setting preferences, reading them back and checking the
 * text and modes of the file. There are two ways to read: browser, editor and pager can't report
 * an error and end at a built-in default, while get gives an empty string for a missing value and
 * an error for a bad key or a damaged file. The file is read again on later calls, so a test can
 * replace it under a living object and see the new content. The last test covers how the directory
 * is chosen from the environment.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include "config_fixture.h"

namespace qv::config::test {
namespace {

using ConfigTest = ConfigDirTest;

TEST_F(ConfigTest, PreferencesResolveEnvironmentThenFileThenDefault) {
  struct Case {
    const char* name;
    // Pointer to the getter under test, so that one loop body takes the three preferences through
    // the same steps.
    ConfigEntry (Config::*op)(std::string_view) const;
    const char* key;
    const char* primary;    // QV_ variable
    const char* secondary;  // EDITOR / PAGER, or null
    const char* fallback;
  };
  const Case cases[] = {
      {"browser", &Config::browser, "browser", "QV_BROWSER", nullptr, ""},
      {"editor", &Config::editor, "editor", "QV_EDITOR", "EDITOR", "vim"},
      {"pager", &Config::pager, "pager", "QV_PAGER", "PAGER", "less"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileConfig cfg = config();
    auto at = [&](const char* host) { return (cfg.*c.op)(host); };

    ConfigEntry e = at("");
    EXPECT_EQ(e.value, c.fallback);
    EXPECT_EQ(e.source, "default");

    ASSERT_TRUE(cfg.set("", c.key, "from-file").ok());
    e = at("");
    EXPECT_EQ(e.value, "from-file");
    EXPECT_EQ(e.source, "config");
    e = at("quarvel.com");
    EXPECT_EQ(e.value, "from-file");
    EXPECT_EQ(at("other.host").source, "default");  // settings are per host

    if (c.secondary) {
      // The secondary variable is set first and stays in force while the primary one is added, so
      // the last check of this branch proves precedence and not just that the primary is read.
      testkit::ScopedEnv sec(c.secondary, "from-secondary");
      e = at("");
      EXPECT_EQ(e.value, "from-secondary");
      EXPECT_EQ(e.source, "environment");
      testkit::ScopedEnv pri(c.primary, "from-primary");
      EXPECT_EQ(at("").value, "from-primary");
    } else {
      testkit::ScopedEnv pri(c.primary, "from-primary");
      e = at("");
      EXPECT_EQ(e.value, "from-primary");
      EXPECT_EQ(e.source, "environment");
    }
    // sec and pri have gone out of scope, so with the primary empty the value from the file shows
    // again.
    testkit::ScopedEnv empty(c.primary, "");  // empty counts as unset
    EXPECT_EQ(at("").source, "config");

    // A damaged file is no value: the default applies.
    writeConfig("{");
    e = at("");
    EXPECT_EQ(e.value, c.fallback);
    EXPECT_EQ(e.source, "default");
    // set refuses to work on a damaged file, so it has to go before the next row calls set.
    std::filesystem::remove(configPath());
  }
}

TEST_F(ConfigTest, GetNormalisesKeysAndReadsEnvironmentFirst) {
  FileConfig cfg = config();
  // Keys are trimmed and lower-cased, so this is stored as editor and found under that name.
  ASSERT_TRUE(cfg.set("h.example", " EDITOR ", "nano").ok());
  EXPECT_EQ(*cfg.get("h.example", "editor"), "nano");
  EXPECT_EQ(*cfg.get("h.example", "pager"), "");
  EXPECT_EQ(*cfg.get("unknown.host", "editor"), "");
  {
    testkit::ScopedEnv e("QV_EDITOR", "emacs");
    EXPECT_EQ(*cfg.get("h.example", "  Editor "), "emacs");
  }
  struct Bad {
    const char* key;
    const char* message;
  };
  // A key of blanks is empty once trimmed and gets the "required" message. git_protocol is refused
  // because it has a getter of its own and is kept with the user in auth.json.
  for (const Bad& b : {Bad{"", "config key is required"}, Bad{"  ", "config key is required"},
                       Bad{"color", "unsupported config key"}, Bad{"git_protocol", "unsupported config key"}}) {
    auto g = cfg.get("", b.key);
    ASSERT_FALSE(g.ok()) << b.key;
    EXPECT_EQ(g.error().message(), b.message);
    Status s = cfg.set("", b.key, "x");
    ASSERT_FALSE(s.ok()) << b.key;
    EXPECT_EQ(s.error().message(), b.message);
  }
}

TEST_F(ConfigTest, SetWritesNormalFormAndEmptyValueRemovesKey) {
  FileConfig cfg = config();
  ASSERT_TRUE(cfg.set("", "pager", "less -R").ok());
  ASSERT_TRUE(cfg.set("b.example", "editor", "vi").ok());
  ASSERT_TRUE(cfg.set("", "browser", "<firefox & co>").ok());
  // Hosts and keys come out in name order, not in the order they were set: browser was set last
  // but stands before pager. Angle brackets and the ampersand are escaped in the file and restored
  // by get.
  EXPECT_EQ(testkit::readFile(configPath()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"hosts\": {\n"
            "    \"b.example\": {\n"
            "      \"editor\": \"vi\"\n"
            "    },\n"
            "    \"quarvel.com\": {\n"
            "      \"browser\": \"\\u003cfirefox \\u0026 co\\u003e\",\n"
            "      \"pager\": \"less -R\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(*cfg.get("", "browser"), "<firefox & co>");

  ASSERT_TRUE(cfg.set("b.example", "editor", "").ok());
  EXPECT_EQ(*cfg.get("b.example", "editor"), "");
  // Removing the last key leaves the host as an empty object, unlike logout, which drops a host
  // with its last user.
  EXPECT_NE(testkit::readFile(configPath()).find("\"b.example\": {}"), std::string::npos);
}

TEST_F(ConfigTest, UnknownTopLevelMembersDropButHostKeysStay) {
  writeConfig(R"({"hosts":{"quarvel.com":{"color":"always","pager":"more"}},"theme":"dark","version":0})");
  FileConfig cfg = config();
  // A write without any set loads the file and saves it in normal form. The key color would be
  // refused by set, yet it is carried over because it sits under a host.
  ASSERT_TRUE(cfg.write().ok());
  EXPECT_EQ(testkit::readFile(configPath()),
            "{\n  \"version\": 1,\n  \"hosts\": {\n    \"quarvel.com\": {\n"
            "      \"color\": \"always\",\n      \"pager\": \"more\"\n    }\n  }\n}");
}

TEST_F(ConfigTest, WriteOfNothingCreatesPrivateDirectoryAndVersionOnly) {
  FileConfig cfg = config();
  ASSERT_TRUE(cfg.write().ok());
  // A missing file is no error for write, and an empty hosts member is left out.
  EXPECT_EQ(testkit::readFile(configPath()), "{\n  \"version\": 1\n}");
  EXPECT_EQ(mode(dir()), 0700u);
  EXPECT_EQ(mode(configPath()), 0600u);

  // An existing directory is tightened by an explicit write.
  ::chmod(dir().c_str(), 0755);
  ASSERT_TRUE(cfg.write().ok());
  EXPECT_EQ(mode(dir()), 0700u);
}

TEST_F(ConfigTest, DamagedOrMistypedFileFailsGetAndSetWithoutTouchingIt) {
  // The last entry is a file of no bytes, which is an error although a missing file isn't. The
  // second is valid JSON but not an object.
  const char* files[] = {"{\"hosts\":", "[]", R"({"hosts":{"quarvel.com":{"pager":7}}})",
                         R"({"version":"1"})", ""};
  for (const char* text : files) {
    writeConfig(text);
    FileConfig cfg = config();
    auto g = cfg.get("", "pager");
    ASSERT_FALSE(g.ok()) << text;
    // Only the start of the message is checked, so the path may still appear further on.
    EXPECT_FALSE(g.error().message().starts_with(configPath())) << g.error().message();
    EXPECT_FALSE(cfg.set("", "pager", "less").ok()) << text;
    EXPECT_FALSE(cfg.write().ok()) << text;
    EXPECT_EQ(testkit::readFile(configPath()), text);
  }
}

TEST_F(ConfigTest, NullMembersReadAsAbsent) {
  writeConfig(R"({"version":null,"hosts":{"quarvel.com":null,"x":{"pager":null}}})");
  FileConfig cfg = config();
  EXPECT_EQ(*cfg.get("", "pager"), "");
  EXPECT_EQ(*cfg.get("x", "pager"), "");
  // A document that is just null reads like one without members.
  writeConfig("null");
  EXPECT_EQ(*cfg.get("", "pager"), "");
}

TEST_F(ConfigTest, ConfigDirRule) {
  EXPECT_EQ(configDir(), home_.path() + "/.config/qv");
  {
    testkit::ScopedEnv e("QV_CONFIG_DIR", "/some/where");
    EXPECT_EQ(configDir(), "/some/where");
  }
  // Stays in force to the end of the test, so newConfig below also goes by HOME, which the fixture
  // points at a temporary directory.
  testkit::ScopedEnv e("QV_CONFIG_DIR", "");
  EXPECT_EQ(configDir(), home_.path() + "/.config/qv");

  // newConfig binds to that directory and creates it, with parents, on write.
  ASSERT_TRUE(newConfig()->set("", "editor", "ed").ok());
  // The parent made on the way is as private as the directory itself.
  EXPECT_EQ(mode(home_.path() + "/.config"), 0700u);
  EXPECT_EQ(mode(home_.path() + "/.config/qv"), 0700u);
  EXPECT_EQ(mode(home_.path() + "/.config/qv/config.json"), 0600u);
}

}  // namespace
}  // namespace qv::config::test
