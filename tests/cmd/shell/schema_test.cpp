#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cmd/schema/schema.h"
#include "cmdutil/factory.h"
#include "core/json_text.h"
#include "term/iostreams.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::runQv;

TEST(Schema, RootListsSubcommandsWithoutHelpAndCompletion) {
  auto r = runQv({"schema"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Json j = Json::parse(r.out);
  // Streamed text, laid out exactly as the tree writer lays out the same value.
  EXPECT_EQ(r.out, jsonIndented(j));
  EXPECT_EQ(j["name"], "qv");
  EXPECT_EQ(j["path"], "qv");
  EXPECT_EQ(j["hidden"], false);
  std::vector<std::string> names;
  for (const auto& c : j["subcommands"]) names.push_back(c["name"]);
  // Names are in alphabetical order, and the check below finds schema by its position, 11. A new
  // command sorting before it shifts that index as well as this list.
  EXPECT_EQ(names, (std::vector<std::string>{"api", "auth", "commit", "config", "extension", "issue", "label",
                                             "milestone", "pr", "release", "repo", "schema", "version"}));
  // Only the running schema command carries the help flag.
  const Json& schema = j["subcommands"][11];
  ASSERT_EQ(schema["flags"].size(), 1u);
  EXPECT_EQ(schema["flags"][0].dump(),
            R"({"name":"help","shorthand":"h","usage":"help for schema","type":"bool","default":"false","required":false})");
  for (const auto& c : j["subcommands"])
    for (const auto& f : c.value("flags", Json::array()))
      if (c["name"] != "schema") {
        // A command without flags may lack the key altogether, which is why the loop reads it with
        // an empty array as fallback.
        EXPECT_NE(f["name"], "help") << c["name"];
      }
}

TEST(Schema, PathWordsAndQuotedPathAreTheSame) {
  auto a = runQv({"schema", "version"});
  auto b = runQv({"schema", "version extra words"});
  EXPECT_EQ(a.out, b.out);
  Json j = Json::parse(a.out);
  EXPECT_EQ(j["path"], "qv version");
  // Sorted by name: --jq, --json, --template.
  EXPECT_EQ(j["flags"][1]["name"], "json");
  EXPECT_EQ(j["flags"][1]["default"], "false");
  EXPECT_FALSE(j.contains("arguments"));
}

TEST(Schema, ArgumentsComeFromTheUsageLine) {
  cli::Command root("qv", "");
  // The returned reference stays usable because root takes over the command and lives through the
  // whole test.
  auto add = [&](const char* use) -> cli::Command& { return root.add(std::make_unique<cli::Command>(use, "")); };
  std::string output;
  cli::Command& download = add("download <tag> [asset]");
  // No command is executed here, only described, so the two flags can share one variable.
  download.flags().addString(&output, "output", 'o', ".", "Directory");
  download.flags().addString(&output, "pattern", 0, "", "Glob");
  add("upload <tag> <file>...");
  Json j = Json::parse(cmd::schemaJson(root));
  // Square brackets mark an optional argument and are removed from its name, while angle brackets
  // stay: `[asset]` becomes asset, `<tag>` remains `<tag>`.
  EXPECT_EQ(j["subcommands"][0]["arguments"].dump(),
            R"([{"name":"<tag>","required":true},{"name":"asset","required":false}])");
  EXPECT_EQ(j["subcommands"][0]["flags"][0].dump(),
            R"({"name":"output","shorthand":"o","usage":"Directory","type":"string","default":".","required":false})");
  // The second flag, pattern, was declared with an empty default, and that is omitted; the `.` of
  // output is printed.
  EXPECT_FALSE(j["subcommands"][0]["flags"][1].contains("default"));
  // The trailing dots set variadic and also make required false, despite the angle brackets.
  EXPECT_EQ(j["subcommands"][1]["arguments"].dump(),
            R"([{"name":"<tag>","required":true},{"name":"<file>","required":false,"variadic":true}])");
}

// The text leaves in pieces, yet a full disk still fails the command.
TEST(Schema, FailedWriteIsAnError) {
  // Opening this Linux device succeeds, but each write to it fails with the error for a full disk.
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  {
    // Buffering can delay the failure until the buffer is flushed, so the command has to notice it
    // there too. The enclosing block destroys the stream before the descriptor is closed.
    auto io = IOStreams::fromStreams(std::make_unique<StringInStream>(), std::make_unique<FdOutStream>(fd, /*buffered=*/true),
                                     std::make_unique<StringOutStream>());
    Factory f;
    f.io = io.get();
    cli::Command root("qv", "");
    // The command receives the root it is being added to, so it describes the tree of which it is
    // itself a part.
    root.add(cmd::newCmdSchema(f, root));
    root.setOut(&io->out());
    Status st = cli::execute(root, {"schema"});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "failed to encode JSON output: No space left on device");
    EXPECT_EQ(exitCode(&st.error()), 1);
  }
  ::close(fd);
}

}  // namespace
}  // namespace qv
