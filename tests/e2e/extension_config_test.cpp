// Extensions on PATH and `qv config`, run by the real binary.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>

#include "e2e/harness.h"
#include "testkit/testkit.h"

namespace qv::e2e {
namespace {

void writeScript(const std::string& path, const std::string& body) {
  testkit::writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

class ExtensionTest : public ::testing::Test {
 protected:
  ExtensionTest() {
    writeScript(bin_.file("qv-hello"),
                "printf 'args:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo\n"
                "echo \"host=$QV_HOST dir=$QV_CONFIG_DIR\"\n"
                "exit 7\n");
    qv_.env["PATH"] = bin_.path() + ":" + qv_.env["PATH"];
  }
  testkit::TempDir bin_;
  QvSession qv_;
};

TEST_F(ExtensionTest, RunsWithTheRemainingArgumentsAndEndsWithItsStatus) {
  auto r = qv_.run({"hello", "a b", "--flag", "-x"}, {}, {{"QV_HOST", " Git.Example.COM "}});
  EXPECT_EQ(r.exitCode, 7) << r.err;
  EXPECT_EQ(r.out, "args: [a b] [--flag] [-x]\nhost=git.example.com dir=" + qv_.configDir() + "\n");
  EXPECT_EQ(r.err, "");

  // Without QV_HOST: the stored default host, else quarvel.com; without
  // QV_CONFIG_DIR: the one under HOME.
  Env noDir{{"QV_CONFIG_DIR", ""}};
  r = qv_.run({"hello"}, {}, noDir);
  EXPECT_EQ(r.out, "args:\nhost=quarvel.com dir=" + qv_.home() + "/.config/qv\n");

  // A host qv itself would refuse is refused before anything runs.
  r = qv_.run({"hello"}, {}, {{"QV_HOST", "evil.example/x"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: invalid host")) << r.err;
}

TEST_F(ExtensionTest, IsExecutedSoASignalEndsQvAsWell) {
  // Were qv waiting for a child, it would exit with a code of its own.
  writeScript(bin_.file("qv-die"), "kill -TERM $$\nsleep 5\n");
  auto r = qv_.run({"die"});
  EXPECT_EQ(r.signal, SIGTERM);
}

TEST_F(ExtensionTest, BuiltInsWinAndUnknownWordsFailAsBefore) {
  writeScript(bin_.file("qv-issue"), "echo shadow\n");
  auto issue = qv_.run({"issue"});
  EXPECT_EQ(issue.exitCode, 0);
  EXPECT_TRUE(issue.out.starts_with("Work with Quarvel issues")) << issue.out;

  auto unknown = qv_.run({"nosuch", "x"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err, "Error: unknown command \"nosuch\" for \"qv\"\n");
  EXPECT_EQ(unknown.out, "");

  // A program in the working directory is not found through a relative PATH entry.
  qv_.cwd = bin_.path();
  writeScript(bin_.file("qv-local"), "echo ran\n");
  auto local = qv_.run({"local"}, {}, {{"PATH", ".:/usr/bin:/bin"}});
  EXPECT_EQ(local.exitCode, 2);
  EXPECT_EQ(local.out, "");
}

TEST(ConfigE2E, SetGetAndTheEnvironmentAsSource) {
  QvSession qv;
  EXPECT_EQ(qv.ok({"config", "set", "editor", "nano"}).out, "");
  EXPECT_EQ(qv.ok({"config", "get", "editor"}).out, "nano\n");
  struct stat st {};
  ASSERT_EQ(::stat((qv.configDir() + "/config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto j = Json::parse(qv.run({"config", "get", "editor", "--json"}, {}, {{"QV_EDITOR", "vi"}}).out);
  EXPECT_EQ(j["value"], "vi");
  EXPECT_EQ(j["source"], "environment");

  std::string before = testkit::readFile(qv.configDir() + "/config.json");
  auto bad = qv.run({"config", "set", "colour", "x"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "Error: unsupported config key\n");
  EXPECT_EQ(testkit::readFile(qv.configDir() + "/config.json"), before);
}

}  // namespace
}  // namespace qv::e2e
