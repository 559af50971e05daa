/*
 * Tests how programs named qv-<name> on the search path become extensions of the tool. Two tests
 * call the name check and the lookup directly; the others run whole commands with PATH pointing at
 * temporary directories, to see extensions in the list, in the help text and in shell completion.
 * Files are created before the lookup or command that should find them. The order of the
 * directories matters, because the first match wins.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "cmdutil/extensions.h"
#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;
using testkit::TempDir;

// The mode is set with chmod after writing, so the umask has no influence on it.
void writeProgram(const std::string& path, unsigned mode = 0755) {
  testkit::writeFile(path, "#!/bin/sh\nexit 0\n");
  ::chmod(path.c_str(), mode);
}

TEST(Extensions, NamesThatCouldNameAPathOrAFlagAreNotExtensions) {
  struct Case {
    const char* name;
    bool ok;
  };
  // A dot or a dash is fine inside a name but not at its start. Slashes, spaces, non-ASCII letters
  // and the empty name are refused.
  const Case cases[] = {{"hello", true}, {"my-tool_2.sh", true}, {"", false},       {"-x", false},
                        {".hidden", false}, {"../bin", false},    {"a/b", false}, {"a b", false}, {"é", false}};
  for (const auto& c : cases) EXPECT_EQ(cmdutil::isExtensionName(c.name), c.ok) << c.name;
}

TEST(Extensions, FoundOnlyAsExecutableFilesInAbsoluteDirectoriesFirstOneWins) {
  TempDir a, b;
  writeProgram(a.file("qv-hello"));
  writeProgram(b.file("qv-hello"));
  writeProgram(b.file("qv-only-b"));
  writeProgram(a.file("qv-plain"), 0644);             // not executable
  // The directory gets mode 0755, so its execute bits are set and the lookup has to check the file
  // type as well.
  std::filesystem::create_directory(a.file("qv-dir"));  // a directory
  ::chmod(a.file("qv-dir").c_str(), 0755);

  std::string path = a.path() + ":" + b.path();
  auto hello = cmdutil::findExtension(path, "hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->path, a.file("qv-hello"));
  EXPECT_EQ(cmdutil::findExtension(path, "only-b")->path, b.file("qv-only-b"));
  EXPECT_FALSE(cmdutil::findExtension(path, "plain"));
  EXPECT_FALSE(cmdutil::findExtension(path, "dir"));
  // The name is refused because of its slashes, although it ends in a program that really exists
  // in b.
  EXPECT_FALSE(cmdutil::findExtension(path, "../" + std::filesystem::path(b.path()).filename().string() + "/qv-hello"));

  // Empty and relative entries stand for the current directory: never searched.
  std::filesystem::path cwd = std::filesystem::current_path();
  // Moving into b makes the check meaningful: qv-only-b lies right there, so searching an empty or
  // "." entry would find it.
  std::filesystem::current_path(b.path());
  EXPECT_FALSE(cmdutil::findExtension(":.:bin", "only-b"));
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  std::filesystem::current_path(cwd);
}

TEST(Extensions, ListedSortedOnceAndNeverInPlaceOfABuiltIn) {
  TempDir a, b;
  // Of these seven, two count as extensions. issue and help are built-in commands, "qv-" leaves an
  // empty name, "qv--flag" leaves one that starts with a dash, and "other" lacks the prefix.
  for (const char* n : {"qv-zeta", "qv-alpha", "qv-issue", "qv-help", "qv-", "qv--flag", "other"})
    writeProgram(a.file(n));
  // A second alpha later on the path must not give a second line; the one in a is listed.
  writeProgram(b.file("qv-alpha"));

  CmdRunner r;
  r.env.set("PATH", (a.path() + ":" + b.path()).c_str());
  auto list = r.run({"extension", "list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, fmt::format("alpha  {}\nzeta   {}\n", a.file("qv-alpha"), a.file("qv-zeta")));
  auto j = Json::parse(r.run({"extension", "list", "--json"}).out);
  EXPECT_EQ(j, Json::parse(fmt::format(R"([{{"name":"alpha","path":"{}"}},{{"name":"zeta","path":"{}"}}])",
                                       a.file("qv-alpha"), a.file("qv-zeta"))));

  auto help = r.run({"help"});
  // Extensions get their own help section, placed before the additional discovery text.
  EXPECT_NE(help.out.find(fmt::format("\nExtensions:\n  alpha  Runs {}\n  zeta   Runs {}\n\nAdditional discovery",
                                      a.file("qv-alpha"), a.file("qv-zeta"))),
            std::string::npos)
      << help.out;

  auto complete = r.run({"__complete", ""});
  EXPECT_NE(complete.out.find("\nalpha\tExtension\nzeta\tExtension\n:4\n"), std::string::npos) << complete.out;
  EXPECT_NE(complete.out.find("config\t"), std::string::npos);
  // The prefix z matches no built-in command, so zeta is the single suggestion.
  EXPECT_EQ(r.run({"__complete", "z"}).out, "zeta\tExtension\n:4\n");
  // An extension's own arguments: the shell may offer files.
  EXPECT_EQ(r.run({"__complete", "zeta", ""}).out, ":0\n");
}

TEST(Extensions, NoneFound) {
  TempDir empty;
  CmdRunner r;
  r.env.set("PATH", empty.path().c_str());
  auto list = r.run({"extension", "list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "");
  // The notice goes to standard error, so a pipe reading the list gets nothing, while --json still
  // prints a valid empty array.
  EXPECT_EQ(list.err, "No extensions found on PATH\n");
  EXPECT_EQ(r.run({"extension", "list", "--json"}).out, "[]\n");
  EXPECT_EQ(r.run({"help"}).out.find("Extensions:"), std::string::npos);
  // The unknown-command error is the same as ever.
  auto unknown = r.run({"hello", "a"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.err.starts_with("Error: unknown command \"hello\" for \"qv\"")) << unknown.err;
}

}  // namespace
}  // namespace qv
