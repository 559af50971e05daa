/*
 * Makes directories and files in a fresh temporary directory per test, then inspects them from
 * outside through the standard library, stat and testkit. The pending-file test keeps to the order
 * open, write, commit and reads the target between steps, since the new text may show up there
 * only after a commit that replaces. Once a writer has left its scope the directory is listed as
 * well, so a leftover temporary file would show.
 */
#include "core/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace qv::files {
namespace {

// Directory iteration has no specified order, so the names are sorted to make the result
// comparable with a fixed list.
std::vector<std::string> filesListed(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, DirectoriesAreMadeWithTheirParents) {
  testkit::TempDir tmp;
  ASSERT_TRUE(makeDirectories(tmp.file("a/b/c/"), 0755).ok());
  EXPECT_TRUE(std::filesystem::is_directory(tmp.file("a/b/c")));
  EXPECT_TRUE(makeDirectories(tmp.file("a/b"), 0755).ok());  // already there
  testkit::writeFile(tmp.file("f"), "x");
  // f is a regular file, so the failure comes at the parent: the message names f, not the
  // requested f/g.
  auto inTheWay = makeDirectories(tmp.file("f/g"), 0755);
  ASSERT_FALSE(inTheWay.ok());
  EXPECT_EQ(inTheWay.error().message(), "mkdir " + tmp.file("f") + ": not a directory");

  // A umask of 022 would turn 0777 into 0755, so the 0700 expected below has to come from the call
  // itself.
  const mode_t before = ::umask(022);
  ASSERT_TRUE(makePrivateDirectory(tmp.file("p/q")).ok());
  ::umask(before);
  struct stat st {};
  ASSERT_EQ(::stat(tmp.file("p/q").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Until commit the target is what it was; without Replace::Yes a file that
// is already there stays, and no temporary file outlives the writer.
TEST(Files, APendingFileReplacesItsTargetOnlyWholeAndWhenAsked) {
  testkit::TempDir tmp;
  const std::string target = tmp.file("t.bin");
  testkit::writeFile(target, "old");
  {
    PendingFile file(target, {});
    ASSERT_TRUE(file.open().ok());
    ASSERT_TRUE(file.write("new").ok());
    EXPECT_EQ(testkit::readFile(target), "old");
    // Declining to replace counts as success and carries false, so ok() and the value are checked
    // separately.
    auto kept = file.commit(PendingFile::Replace::No);
    ASSERT_TRUE(kept.ok());
    EXPECT_FALSE(*kept);
  }
  EXPECT_EQ(testkit::readFile(target), "old");
  EXPECT_EQ(filesListed(tmp.path()), std::vector<std::string>{"t.bin"});
  {
    PendingFile file(target, {});
    ASSERT_TRUE(file.open().ok());
    ASSERT_TRUE(file.write("half").ok());
  }  // dropped unfinished
  EXPECT_EQ(testkit::readFile(target), "old");
  EXPECT_EQ(filesListed(tmp.path()), std::vector<std::string>{"t.bin"});
  {
    int released = 0;
    PendingFile::Options options;
    options.released = [&] { ++released; };
    PendingFile file(target, std::move(options));
    ASSERT_TRUE(file.open().ok());
    ASSERT_TRUE(file.write("new").ok());
    auto placed = file.commit(PendingFile::Replace::Yes);
    ASSERT_TRUE(placed.ok());
    EXPECT_TRUE(*placed);
    // Checked while the writer is still alive: the callback has run exactly once by the time
    // commit returns, without help from the destructor.
    EXPECT_EQ(released, 1);
  }
  EXPECT_EQ(testkit::readFile(target), "new");
  EXPECT_EQ(filesListed(tmp.path()), std::vector<std::string>{"t.bin"});

  ASSERT_TRUE(writeFileAtomic(target, "private").ok());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace qv::files
