/*
 * Checks the syntax rules for branch names, clone addresses and commit hashes with lists of
 * accepted and refused values. Branch names are also put to the real git, so a difference between
 * the table and git's own check shows up as a failure. The require functions are checked for their
 * wording, which quotes both the caller's label and the refused value.
 */
#include <gtest/gtest.h>

#include "git/git.h"
#include "git/refs.h"
#include "testkit/testkit.h"

namespace qv::git {
namespace {

TEST(BranchName, AgreesWithGitsOwnCheckAndRefusesALeadingDash) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Many refused names differ from a good one by a single feature: a space, a control byte, a
  // doubled dot or slash, or a .lock ending, which counts in inner components too, as in a.lock/b.
  std::vector<Case> cases = {
      {"main", true},          {"feature/login", true},  {"a.b", true},          {"über-fix", true},
      {"x-", true},            {"v1.0@2", true},         {"", false},            {"-x", false},
      {"--upload-pack=x", false}, {"HEAD", false},       {"a..b", false},        {"a b", false},
      {"a\tb", false},         {"a~1", false},           {"a^", false},          {"a:b", false},
      {"a?", false},           {"a*", false},            {"a[b", false},         {"a\\b", false},
      {"a@{1}", false},        {"@{-1}", false},         {"a.", false},          {"a/", false},
      {"/a", false},           {"a//b", false},          {".a", false},          {"a/.b", false},
      {"a.lock", false},       {"a.lock/b", false},      {"a\x7f", false},       {"a\nb", false},
  };
  // A directory outside any working copy, so git checks the name as written.
  testkit::TempDir dir;
  Git real;
  for (const Case& c : cases) {
    // Both checks must match the same expected value, so a new entry has to be a name on which git
    // itself agrees.
    EXPECT_EQ(isValidBranchName(c.name), c.valid) << c.name;
    auto r = real.runInDirWithEnv(dir.path(), {{"GIT_CEILING_DIRECTORIES", dir.path()}},
                                  {"check-ref-format", "--branch", c.name});
    EXPECT_EQ(r.ok(), c.valid) << "git disagrees on \"" << c.name << "\"";
  }
  // git takes "@" outside a working copy but reads it as HEAD inside one.
  EXPECT_FALSE(isValidBranchName("@"));
  EXPECT_FALSE(requireBranchName("base branch", "-x").ok());
  EXPECT_EQ(requireBranchName("base branch", "a b").error().message(),
            "refusing base branch \"a b\": not a valid git branch name");
}

TEST(CloneAddress, OnlyHttpsSshAndTheScpForm) {
  // A user and a port are allowed in the URL forms, and the scp form may carry an absolute path
  // after its colon.
  for (const char* ok : {"https://quarvel.com/o/r.git", "https://user@quarvel.com:8443/o/r.git",
                         "ssh://git@quarvel.com/o/r.git", "ssh://git@quarvel.com:2222/o/r.git",
                         "git@quarvel.com:o/r.git", "git@quarvel.com:/srv/r.git"})
    EXPECT_TRUE(isValidCloneAddress(ok)) << ok;
  // Plain http, local paths and helper transports such as ext::, which can run a command, are
  // refused. So is a host that begins with a dash, because ssh could take it for an option. The
  // scp form is accepted for the user git only, hence the refusal of me@, and it needs a path
  // after the colon.
  for (const char* bad : {"", "http://quarvel.com/o/r.git", "file:///srv/r.git", "/srv/r.git", "../r.git",
                          "ext::sh -c touch% /tmp/x", "fd::3", "https://", "https:///o/r.git", "ssh://-oProxyCommand=x/r",
                          "git@-oProxyCommand=x:r.git", "git@quarvel.com:", "git@quarvel.com", "me@quarvel.com:o/r.git",
                          "https://quarvel.com/o/r .git", "https://quarvel.com/o/r\n.git", "--upload-pack=x",
                          "git@quar/vel:o/r.git"})
    EXPECT_FALSE(isValidCloneAddress(bad)) << bad;
}

TEST(CommitSha, SevenToSixtyFourHexDigits) {
  // Lengths 7 and 64 are the two limits, and both letter cases are accepted.
  for (const std::string& ok : {std::string("abcdef0"), std::string("ABCDEF0123"), std::string(40, 'f'),
                                std::string(64, '0')})
    EXPECT_TRUE(isValidCommitSha(ok)) << ok;
  // Six digits and 65 digits fall just outside the limits; abcdefg has the right length, but g is
  // not a hexadecimal digit.
  for (const std::string& bad : {std::string(), std::string("abcdef"), std::string("abcdefg"),
                                 std::string("-abcdef0"), std::string("abc def0"), std::string(65, '0')})
    EXPECT_FALSE(isValidCommitSha(bad)) << bad;
  EXPECT_EQ(requireCommitSha("commit SHA", "xyz").error().message(),
            "refusing commit SHA \"xyz\": not 7 to 64 hexadecimal digits");
}

}  // namespace
}  // namespace qv::git
