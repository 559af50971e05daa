/*
 * Covers what surrounds the commands: the name qv answers to, the build stamps, the version text
 * and the way failures are reported. The first three tests call the functions directly with tables
 * of input; the others run the whole program and look at exit code, stdout and stderr. A chosen
 * name passes from the environment into help examples and schema output, which the last test
 * follows through both.
 */
#include <gtest/gtest.h>

#include "app/command_name.h"
#include "app/stamps.h"
#include "cmd/root/root.h"
#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"
#include "testkit/testkit.h"

namespace qv {
namespace {

using testkit::runQv;

TEST(CommandName, ResolvesFromEnvironmentThenProgramFile) {
  struct Case {
    const char* env;
    const char* argv0;
    const char* want;
  };
  // The environment value is trimmed and lower-cased and wins if it is a known name. `other` is
  // not, so the program file decides: /usr/local/bin/quarvel.exe loses its directory and .exe and
  // gives quarvel. If neither fits, the answer is qv, also for two empty strings.
  const Case cases[] = {
      {"  Quarvel ", "/usr/bin/qv", "quarvel"},
      {"other", "/opt/quarvel", "quarvel"},
      {nullptr, "C:/tools/QV.EXE", "qv"},
      {nullptr, "/usr/local/bin/quarvel.exe", "quarvel"},
      {nullptr, "tool", "qv"},
      {"", "", "qv"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveCommandName(c.env, c.argv0), c.want) << c.argv0;
}

TEST(RewriteExamples, ReplacesOnlyThePromptPipeAndUsePatterns) {
  // One sample for each pattern: after the `$` prompt, after a pipe, and in a quoted `Use`. The
  // bare `(qv)` is there to stay unchanged.
  std::string ex = "$ qv issue list\n$ echo x | qv api user\n(qv) Use \"qv help\"";
  EXPECT_EQ(cmd::rewriteCommandReferences(ex, "quarvel"),
            "$ quarvel issue list\n$ echo x | quarvel api user\n(qv) Use \"quarvel help\"");
  EXPECT_EQ(cmd::rewriteCommandReferences(ex, "qv"), ex);
}

TEST(Stamps, DevelopmentBuildTakesVcsRecord) {
  // The pair of null pointers ends the list, since no length is passed; every array given to
  // applyVcsSettings here needs it.
  const BuildSetting modified[] = {{"vcs.revision", "abc"}, {"vcs.time", "2026-01-02T03:04:05Z"},
                                   {"vcs.modified", "true"}, {nullptr, nullptr}};
  BuildStamps dev;
  applyVcsSettings(dev, modified);
  EXPECT_EQ(dev.commit, "abc-modified");
  EXPECT_EQ(dev.date, "2026-01-02T03:04:05Z");

  const BuildSetting none[] = {{nullptr, nullptr}};
  BuildStamps bare;
  // With nothing recorded the stamps keep their initial values, none and unknown.
  applyVcsSettings(bare, none);
  EXPECT_EQ(bare.commit, "none");
  EXPECT_EQ(bare.date, "unknown");

  // A set version marks a release: its commit stays none even though the same settings gave
  // abc-modified above.
  BuildStamps release{"0.5.14", "none", "unknown"};
  applyVcsSettings(release, modified);
  EXPECT_EQ(release.commit, "none");
}

TEST(Version, PrintsTextAndJson) {
  auto r = runQv({"version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "qv version 1.2.3\n  commit: abc123\n  built:  2026-06-03T04:47:32Z\nhttps://quarvel.com/quarvel/qv\n");
  EXPECT_EQ(r.err, "");

  testkit::CmdRunner runner;
  // Stamps must be changed before the run. An empty commit drops the key from the JSON instead of
  // printing an empty string.
  runner.stamps.commit = "";
  auto j = runner.run({"version", "--json"});
  EXPECT_EQ(j.out, "{\n  \"version\": \"1.2.3\",\n  \"built\": \"2026-06-03T04:47:32Z\",\n  \"url\": \"https://quarvel.com/quarvel/qv\"\n}\n");
}

TEST(Root, NoArgumentsAndHelpFlagPrintHelpWithoutHints) {
  // Both argument lists must give the root text without the hints that `qv help` adds.
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
    auto r = runQv(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("qv is a command line tool for Quarvel.")) << r.out;
    EXPECT_EQ(r.out.find("Additional discovery features"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Root, FailuresPrintOneErrorLineAndClassify) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  // An unknown word gives the same message whether it is run, passed to help or passed to schema.
  // The last case has a command path, which does not go with `--json`. All are usage errors with
  // code 2.
  const Case cases[] = {
      {{"bogus"}, "Error: unknown command \"bogus\" for \"qv\"\n", 2},
      {{"version", "--bogus"}, "Error: unknown flag: --bogus\n", 2},
      {{"help", "bogus"}, "Error: unknown command \"bogus\" for \"qv\"\n", 2},
      {{"schema", "bogus"}, "Error: unknown command \"bogus\" for \"qv\"\n", 2},
      {{"help", "version", "--json"},
       "Error: --json is only supported for discovery features (--search, --topics, --topic, or no args)\n", 2},
  };
  for (const auto& c : cases) {
    auto r = runQv(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, c.code);
    // Nothing may reach stdout on failure, so a script reading it gets no half answer.
    EXPECT_EQ(r.out, "");
  }
}

TEST(Root, QuarvelNameRewritesExamples) {
  // The variable has to stay set during both runs, so env must live to the end of the test.
  testkit::ScopedEnv env("QUARVEL_CLI_COMMAND_NAME", "quarvel");
  auto r = runQv({"help", "help"});
  EXPECT_NE(r.out.find("  $ quarvel help issue\n"), std::string::npos) << r.out;
  auto s = runQv({"schema"});
  EXPECT_EQ(Json::parse(s.out)["name"], "quarvel");
}

}  // namespace
}  // namespace qv
