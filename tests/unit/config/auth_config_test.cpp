/*
 * Drives FileAuthConfig against real files: the tests log users in, out or over to another, then
 * check the getters, and where the format matters compare auth.json byte for byte. FileConfig
 * objects made on the same directory read the git protocol that the auth object stored, so the two
 * share state only through the disk. Plain getters give a value with its source and have no way to
 * fail, while activeUser and the changing calls return a result that can hold an error. An empty
 * host means quarvel.com to login and logout, but the stored default host to storedToken.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "config_fixture.h"

namespace qv::config::test {
namespace {

using AuthTest = ConfigDirTest;

// A missing directory counts as an empty state, not as an error. The existence check has to stay
// last, after the calls that might have written something.
TEST_F(AuthTest, EmptyDirectoryGivesDefaultsAndCreatesNothing) {
  FileAuthConfig a = auth();
  FileConfig cfg = config();
  ConfigEntry host = a.defaultHost();
  EXPECT_EQ(host.value, "quarvel.com");
  EXPECT_EQ(host.source, "default");
  TokenEntry t = a.storedToken("");
  EXPECT_EQ(t.token, "");
  EXPECT_EQ(t.source, "");
  EXPECT_FALSE(a.hasActiveToken(""));
  EXPECT_EQ(*a.activeUser(""), "");
  EXPECT_EQ(a.hosts(), std::vector<std::string>{"quarvel.com"});
  ConfigEntry proto = cfg.gitProtocol("");
  EXPECT_EQ(proto.value, "https");
  EXPECT_EQ(proto.source, "default");
  // get adds no built-in fallback, so an unset editor is an empty string here although the
  // editor() getter would give vim.
  EXPECT_EQ(*cfg.get("", "editor"), "");
  // Operations that find nothing to change create nothing either.
  EXPECT_TRUE(a.logout("", "").ok());
  // Logging out something absent counts as done, but a switch needs a host to work on and reports
  // that it is missing.
  EXPECT_EQ(a.switchUser("", "bob").error().message(), "host not found");
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(AuthTest, LoginWritesExactFileAndPrivateModes) {
  FileAuthConfig a = auth();
  auto changed = a.login("", "alice", "tok<1>", "", false);
  ASSERT_TRUE(changed.ok()) << changed.error().message();
  // The result's value says whether the stored state changed, apart from whether the call
  // succeeded.
  EXPECT_TRUE(*changed);
  // The whole text is compared, so member order, two-space indentation and the absence of a final
  // newline are all fixed here. The angle brackets of the token are stored as unicode escapes and
  // read back as themselves below, and the empty protocol argument is stored as https.
  EXPECT_EQ(testkit::readFile(authPath()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"default_host\": \"quarvel.com\",\n"
            "  \"hosts\": {\n"
            "    \"quarvel.com\": {\n"
            "      \"active_user\": \"alice\",\n"
            "      \"users\": {\n"
            "        \"alice\": {\n"
            "          \"token\": \"tok\\u003c1\\u003e\",\n"
            "          \"git_protocol\": \"https\"\n"
            "        }\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}");
  // The token is kept as readable text, so nobody but the owner may enter the directory or open
  // the file.
  EXPECT_EQ(mode(dir()), 0700u);
  EXPECT_EQ(mode(authPath()), 0600u);
  TokenEntry t = a.storedToken("");
  EXPECT_EQ(t.token, "tok<1>");
  EXPECT_EQ(t.source, "config");
  EXPECT_EQ(*a.activeUser("quarvel.com"), "alice");
}

// Arguments are checked before the store is touched, so a refused call leaves no directory behind.
// Passing true as the last argument is an error rather than a silent fall back to the file.
TEST_F(AuthTest, LoginValidatesArguments) {
  FileAuthConfig a = auth();
  EXPECT_EQ(a.login("", "", "t", "", false).error().message(), "username and token are required");
  EXPECT_EQ(a.login("", "u", "", "", false).error().message(), "username and token are required");
  EXPECT_EQ(a.login("", "u", "t", "", true).error().message(), "secure storage is not supported yet");
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(AuthTest, RepeatedLoginReportsNoChangeAndLeavesFileAlone) {
  FileAuthConfig a = auth();
  ASSERT_TRUE(*a.login("h.example", "bob", "t", "ssh", false));
  // Mark the file so a rewrite would show.
  std::string marked = testkit::readFile(authPath()) + " ";
  // A trailing space is still valid JSON, so the next login parses the same state, while a fresh
  // write would end at the closing brace and lose the space.
  testkit::writeFile(authPath(), marked);

  auto again = a.login("h.example", "bob", "t", "ssh", false);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(testkit::readFile(authPath()), marked);

  // The rows build on one another and can't be reordered. For "inactive user" bob already has
  // token t2, and the change is only that carol was active; "back to non-default host" repeats
  // those values and still counts, because the row before made quarvel.com the default host.
  struct Change {
    const char* name;
    const char* host;
    const char* user;
    const char* token;
    const char* proto;
  };
  // Each differs from the state left by the previous row in one respect.
  const Change changes[] = {
      {"protocol", "h.example", "bob", "t", ""},        // empty means https
      {"token", "h.example", "bob", "t2", "https"},
      {"new user", "h.example", "carol", "t3", "https"},
      {"inactive user", "h.example", "bob", "t2", "https"},
      {"other default host", "quarvel.com", "bob", "t4", "https"},
      {"back to non-default host", "h.example", "bob", "t2", "https"},
  };
  for (const auto& c : changes) {
    auto r = a.login(c.host, c.user, c.token, c.proto, false);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_TRUE(*r) << c.name;
    // Repeating the row must find nothing left to change, which shows that the first call saved
    // the state it compares against.
    EXPECT_FALSE(*a.login(c.host, c.user, c.token, c.proto, false)) << c.name;
  }
  EXPECT_EQ(config().gitProtocol("h.example").value, "https");
}

TEST_F(AuthTest, LogoutPicksFirstRemainingUserThenDropsHost) {
  FileAuthConfig a = auth();
  // Only zed gets ssh, so the protocol checks further down can tell whose record is being read.
  ASSERT_TRUE(a.login("h.example", "zed", "tz", "ssh", false).ok());
  ASSERT_TRUE(a.login("h.example", "mia", "tm", "https", false).ok());
  ASSERT_TRUE(a.login("h.example", "bea", "tb", "https", false).ok());
  // A login makes its user the active one, so the latest of the three wins.
  ASSERT_EQ(*a.activeUser("h.example"), "bea");

  // Removing an inactive user keeps the active one.
  ASSERT_TRUE(a.logout("h.example", "mia").ok());
  EXPECT_EQ(*a.activeUser("h.example"), "bea");
  // Removing the active user (empty name) makes the first remaining one active.
  ASSERT_TRUE(a.logout("h.example", "").ok());
  // mia is gone already, so zed is the only user left to take over from bea. Token and protocol
  // follow the active user, hence tz and ssh below.
  EXPECT_EQ(*a.activeUser("h.example"), "zed");
  EXPECT_EQ(a.storedToken("h.example").token, "tz");
  EXPECT_EQ(config().gitProtocol("h.example").value, "ssh");
  EXPECT_EQ(config().gitProtocol("h.example").source, "config");
  // Unknown user: no error, and the host stays.
  ASSERT_TRUE(a.logout("h.example", "nobody").ok());
  EXPECT_EQ(*a.activeUser("h.example"), "zed");

  ASSERT_TRUE(a.logout("h.example", "zed").ok());
  // With its last user the host goes too, and so does the default_host member that named it. Only
  // the version remains.
  EXPECT_EQ(testkit::readFile(authPath()), "{\n  \"version\": 1\n}");
  EXPECT_EQ(a.defaultHost().source, "default");
}

TEST_F(AuthTest, LogoutWithoutHostMeansDefaultWebHostNotStoredDefault) {
  FileAuthConfig a = auth();
  ASSERT_TRUE(a.login("", "web", "tw", "", false).ok());
  ASSERT_TRUE(a.login("h.example", "other", "to", "", false).ok());
  // h.example is the stored default by now, yet the empty host still means quarvel.com and the
  // empty user its active user, web. Had logout used the stored default, the token "to" would be
  // gone instead.
  ASSERT_TRUE(a.logout("", "").ok());
  EXPECT_EQ(a.storedToken("quarvel.com").token, "");
  EXPECT_EQ(a.storedToken("h.example").token, "to");
  EXPECT_EQ(a.defaultHost().value, "h.example");  // not the removed host: kept
}

TEST_F(AuthTest, SwitchUser) {
  FileAuthConfig a = auth();
  ASSERT_TRUE(a.login("h.example", "ann", "ta", "", false).ok());
  ASSERT_TRUE(a.login("h.example", "ben", "tb", "", false).ok());
  // This makes quarvel.com the default host, so that the switch below has a default to move away
  // from.
  ASSERT_TRUE(a.login("", "web", "tw", "", false).ok());
  EXPECT_EQ(a.switchUser("nowhere", "ann").error().message(), "host not found");
  EXPECT_EQ(a.switchUser("h.example", "cat").error().message(), "user not found");
  ASSERT_TRUE(a.switchUser("h.example", "ann").ok());
  // Switching a user also makes its host the default, just as a login does.
  EXPECT_EQ(a.defaultHost().value, "h.example");
  EXPECT_EQ(a.storedToken("").token, "ta");  // empty host: the stored default
}

TEST_F(AuthTest, TokenPrecedence) {
  FileAuthConfig a = auth();
  ASSERT_TRUE(a.login("", "u", "stored", "", false).ok());
  // A null leaves the variable unset and an empty string sets it to nothing; both must let the
  // next source through. With vt and qt both set, QV_TOKEN wins.
  struct Case {
    const char* qv;
    const char* quarvel;
    const char* host;
    const char* token;
    const char* source;
  };
  const Case cases[] = {
      {nullptr, nullptr, "", "stored", "config"},
      {"", "", "quarvel.com", "stored", "config"},
      {nullptr, "qt", "", "qt", "QUARVEL_TOKEN"},
      {"vt", "qt", "", "vt", "QV_TOKEN"},
      {"vt", nullptr, "elsewhere.example", "vt", "QV_TOKEN"},  // whatever the host
      {nullptr, nullptr, "elsewhere.example", "", ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that the variables of one row are undone before the next.
    testkit::ScopedEnv e;
    e.set("QV_TOKEN", c.qv);
    e.set("QUARVEL_TOKEN", c.quarvel);
    TokenEntry t = a.activeToken(c.host);
    EXPECT_EQ(t.token, c.token) << c.host << " " << (c.qv ? c.qv : "-");
    EXPECT_EQ(t.source, c.source);
    // The yes-or-no answer has to agree with the token just returned, including for a host that
    // has neither a variable nor a record.
    EXPECT_EQ(a.hasActiveToken(c.host), *c.token != '\0');
    // The stored token never comes from the environment.
    EXPECT_EQ(a.storedToken(c.host).token, std::string(c.host) == "elsewhere.example" ? "" : "stored");
  }
}

TEST_F(AuthTest, DefaultHostAndHostsSources) {
  FileAuthConfig a = auth();
  ASSERT_TRUE(a.login("b.example", "u", "t", "", false).ok());
  ConfigEntry h = a.defaultHost();
  EXPECT_EQ(h.value, "b.example");
  EXPECT_EQ(h.source, "config");
  // quarvel.com is listed although nobody logged in there.
  EXPECT_EQ(a.hosts(), (std::vector<std::string>{"b.example", "quarvel.com"}));
  {
    testkit::ScopedEnv e("QV_HOST", "a.example");
    h = a.defaultHost();
    EXPECT_EQ(h.value, "a.example");
    EXPECT_EQ(h.source, "environment");
    // A host named only by QV_HOST joins the list without being stored.
    EXPECT_EQ(a.hosts(), (std::vector<std::string>{"a.example", "b.example", "quarvel.com"}));
  }
  {
    testkit::ScopedEnv e("QV_HOST", "b.example");
    // A host both in the file and in QV_HOST is listed once.
    EXPECT_EQ(a.hosts(), (std::vector<std::string>{"b.example", "quarvel.com"}));
  }
  testkit::ScopedEnv e("QV_GIT_PROTOCOL", "ssh");
  ConfigEntry p = config().gitProtocol("b.example");
  EXPECT_EQ(p.value, "ssh");
  EXPECT_EQ(p.source, "environment");
}

TEST_F(AuthTest, ReadsFallBackSilentlyOnDamagedFileWhileChangesFail) {
  // Cut off inside a token: no message may quote it.
  const std::string damaged = R"({"hosts":{"quarvel.com":{"active_user":"u","users":{"u":{"token":"sekrit-123)";
  writeAuth(damaged);
  FileAuthConfig a = auth();
  EXPECT_EQ(a.storedToken("").token, "");
  EXPECT_EQ(a.defaultHost().source, "default");
  EXPECT_EQ(a.hosts(), std::vector<std::string>{"quarvel.com"});
  {
    testkit::ScopedEnv e("QV_HOST", "x.example");
    // While the file can't be parsed, the list is the built-in host alone and even QV_HOST isn't
    // added.
    EXPECT_EQ(a.hosts(), std::vector<std::string>{"quarvel.com"});
  }
  EXPECT_EQ(config().gitProtocol("").source, "default");

  // Calls that return a result report the damage that the getters above passed over. The changing
  // ones must fail too: treating the file as empty would overwrite whatever is left in it.
  std::vector<Error> errors;
  errors.push_back(a.activeUser("").error());
  errors.push_back(a.login("", "u", "t", "", false).error());
  errors.push_back(a.logout("", "u").error());
  errors.push_back(a.switchUser("", "u").error());
  for (const Error& err : errors) {
    EXPECT_TRUE(err.message().starts_with("parse error")) << err.message();
    EXPECT_EQ(err.message().find("sekrit"), std::string::npos) << err.message();
  }
  EXPECT_EQ(testkit::readFile(authPath()), damaged);
}

TEST_F(AuthTest, MistypedMembersAreErrors) {
  const char* files[] = {
      R"({"default_host":5})",
      R"({"hosts":[]})",
      R"({"hosts":{"h":{"users":{"u":{"token":7}}}}})",
      R"({"hosts":{"h":{"active_user":true}}})",
      R"({"version":1.5})",
  };
  for (const char* text : files) {
    writeAuth(text);
    // Types are checked across the document, not just where the answer lies: a fractional version
    // fails this call although the active user doesn't depend on it.
    auto r = auth().activeUser("h");
    ASSERT_FALSE(r.ok()) << text;
    // Valid JSON with a member of the wrong type gets this prefix, while broken syntax gives
    // "parse error".
    EXPECT_TRUE(r.error().message().starts_with("cannot read ")) << r.error().message();
  }
}

TEST_F(AuthTest, UnknownMembersAreDroppedOnRewriteAndAbsentDictionariesFilledIn) {
  writeAuth(R"({"version":0,"comment":"x","default_host":"h.example",)"
            R"("hosts":{"h.example":{"active_user":"u","note":1,)"
            R"("users":{"u":{"token":"t","git_protocol":"ssh","scopes":["repo"]}}},)"
            R"("bare.example":{"active_user":"ghost"}}})");
  FileAuthConfig a = auth();
  EXPECT_EQ(a.storedToken("").token, "t");
  EXPECT_EQ(a.storedToken("bare.example").token, "");  // active user without a record
  // bare.example has no users dictionary, so the login must create one before it can add v, and v
  // then replaces ghost as the active user.
  ASSERT_TRUE(*a.login("bare.example", "v", "tv", "https", false));
  // The members comment, note and scopes are gone and version 0 has become 1, but the record of u
  // on the untouched host survives.
  EXPECT_EQ(testkit::readFile(authPath()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"default_host\": \"bare.example\",\n"
            "  \"hosts\": {\n"
            "    \"bare.example\": {\n"
            "      \"active_user\": \"v\",\n"
            "      \"users\": {\n"
            "        \"v\": {\n"
            "          \"token\": \"tv\",\n"
            "          \"git_protocol\": \"https\"\n"
            "        }\n"
            "      }\n"
            "    },\n"
            "    \"h.example\": {\n"
            "      \"active_user\": \"u\",\n"
            "      \"users\": {\n"
            "        \"u\": {\n"
            "          \"token\": \"t\",\n"
            "          \"git_protocol\": \"ssh\"\n"
            "        }\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace qv::config::test
