/*
 * Checks how repository references in three spellings (plain owner/name, HTTP URL, scp-style SSH)
 * become a Repo, and how a Repo is turned back into clone and web URLs. Table-driven tests feed
 * strings to parseRepo and compare either the three fields or the full error message; others call
 * parseHTTPURL, gitURL and webURL directly. In the rejection tables the message is a prefix that
 * tells which spelling was recognised, followed by the unchanged input. The round-trip test joins
 * both directions.
 */
#include "git/repo.h"

#include <gtest/gtest.h>

namespace qv::git {
namespace {

TEST(ParseRepo, AcceptsTheThreeForms) {
  struct Case {
    const char* in;
    Repo want;
  };
  // One trailing .git is cut, so owner/repo.git.git keeps repo.git. From a URL the user info,
  // query and fragment are dropped, while a port stays in the host. In the SSH form the first
  // colon ends the host, hence o:x as an owner, and a name that is just .git is kept because
  // cutting it would leave nothing.
  const Case cases[] = {
      {"owner/repo", {"owner", "repo", ""}},
      {"owner/repo.git", {"owner", "repo", ""}},
      {"owner/repo.git.git", {"owner", "repo.git", ""}},
      {"https://quarvel.com/owner/repo.git", {"owner", "repo", "quarvel.com"}},
      {"https://quarvel.com/owner/repo", {"owner", "repo", "quarvel.com"}},
      {"http://git.example:8080/owner/repo", {"owner", "repo", "git.example:8080"}},
      {"https://user:pw@host.example/owner/repo.git?x=1#frag", {"owner", "repo", "host.example"}},
      {"https://host.example/%E4%B8%AD/repo", {"中", "repo", "host.example"}},
      {"https://[::1]:3000/o/r", {"o", "r", "[::1]:3000"}},
      {"git@quarvel.com:owner/repo.git", {"owner", "repo", "quarvel.com"}},
      {"git@quarvel.com:owner/repo", {"owner", "repo", "quarvel.com"}},
      {"git@h:o:x/r", {"o:x", "r", "h"}},
      {"git@h:o/.git", {"o", ".git", "h"}},
      {"git@h:o/r.git.git", {"o", "r.git", "h"}},
  };
  for (const Case& c : cases) {
    auto r = parseRepo(c.in);
    // The message is streamed only when the assertion fails, which is when r holds an error to
    // read.
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().message();
    EXPECT_EQ(r->owner, c.want.owner) << c.in;
    EXPECT_EQ(r->name, c.want.name) << c.in;
    EXPECT_EQ(r->host, c.want.host) << c.in;
  }
}

TEST(ParseRepo, RejectsWithTheMessageOfItsForm) {
  struct Case {
    const char* in;
    const char* prefix;
  };
  const Case cases[] = {
      {"a/b/c", "invalid repository format: "},
      {"word", "invalid repository format: "},
      {"", "invalid repository format: "},
      {"ssh://git@quarvel.com/o/r.git", "invalid repository format: "},
      {"https://quarvel.com/o/r/", "invalid repository path: "},
      {"https://quarvel.com/group/o/r", "invalid repository path: "},
      {"https://quarvel.com", "invalid repository path: "},
      {"https://quarvel.com/o", "invalid repository path: "},
      {"https://quarvel.com/o%2Fx/r", "invalid repository path: "},  // decoded before splitting
      {"git@quarvel.com:repo", "invalid SSH URL format: "},
      {"git@:o/r", "invalid SSH URL format: "},
      {"git@h:/r", "invalid SSH URL format: "},
      {"git@h:o/", "invalid SSH URL format: "},
      {"git@h:o/r\nx", "invalid SSH URL format: "},
  };
  for (const Case& c : cases) {
    auto r = parseRepo(c.in);
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error().message(), std::string(c.prefix) + c.in);
  }
}

// Owner and name become path segments later, so the parsers refuse values that
// would reshape such a path even where the plain splitting rules let them through.
TEST(ParseRepo, RefusesSegmentsThatReshapeAPath) {
  struct Case {
    const char* in;
    const char* prefix;
  };
  // Empty, . and .. segments are refused in all three spellings, also after decoding (%2e%2e is
  // ..) and deep inside an SSH sub-group. Unlike the SSH form above, the plain form refuses a name
  // that is just .git.
  const Case cases[] = {
      {"/repo", "invalid repository format: "},
      {"owner/", "invalid repository format: "},
      {"owner/.git", "invalid repository format: "},
      {"./repo", "invalid repository format: "},
      {"owner/..", "invalid repository format: "},
      {"https://quarvel.com//repo", "invalid repository path: "},
      {"https://quarvel.com/%2e%2e/repo", "invalid repository path: "},
      {"https://quarvel.com/owner/.", "invalid repository path: "},
      {"git@h:../repo.git", "invalid SSH URL format: "},
      {"git@h:owner/..", "invalid SSH URL format: "},
      {"git@h:owner/sub/../repo.git", "invalid SSH URL format: "},
      {"git@h:owner/sub//repo.git", "invalid SSH URL format: "},
  };
  for (const Case& c : cases) {
    auto r = parseRepo(c.in);
    // The owner and name are read only if the assertion fails, and then r does hold a value.
    ASSERT_FALSE(r.ok()) << c.in << " gave " << r->owner << " / " << r->name;
    EXPECT_EQ(r.error().message(), std::string(c.prefix) + c.in);
  }
}

TEST(ParseHTTPURL, ReturnsUrlParseFailuresAsTheyAre) {
  // In order: a bad percent escape, a port that is not a number, a space in the host, a control
  // character and an unclosed IPv6 bracket.
  for (const char* in : {"https://quarvel.com/o/r%zz", "https://quarvel.com:12ab/o/r",
                         "https://bad host/o/r", "https://quarvel.com/o/r\x01", "https://[::1/o/r"}) {
    auto r = parseHTTPURL(in);
    ASSERT_FALSE(r.ok()) << in;
    EXPECT_TRUE(r.error().message().starts_with("cannot parse URL ")) << r.error().message();
  }
}

// A missing host is no parse error. gitURL puts the default host in its place later, as the next
// test shows.
TEST(ParseHTTPURL, EmptyHostIsKeptEmpty) {
  auto r = parseHTTPURL("https:///o/r");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->owner + "/" + r->name + "@" + r->host, "o/r@");
}

TEST(RepoGitURL, OnlyExactSshSelectsTheScpForm) {
  // The port is part of the host text, so the scp form ends up with two colons.
  Repo withHost{"o", "r", "git.example:8443"};
  EXPECT_EQ(gitURL(withHost, "ssh"), "git@git.example:8443:o/r.git");
  EXPECT_EQ(gitURL(withHost, "https"), "https://git.example:8443/o/r.git");
  // The protocol is matched with its case, so SSH gets the https form, and so does an empty
  // string.
  EXPECT_EQ(gitURL(withHost, "SSH"), "https://git.example:8443/o/r.git");
  EXPECT_EQ(gitURL(withHost, ""), "https://git.example:8443/o/r.git");
  Repo noHost{"o", "r", ""};
  EXPECT_EQ(gitURL(noHost, "ssh"), "git@quarvel.com:o/r.git");
  EXPECT_EQ(gitURL(noHost, "https"), "https://quarvel.com/o/r.git");
  EXPECT_EQ(webURL(noHost), "https://quarvel.com/o/r");
  EXPECT_EQ(noHost.fullName(), "o/r");
}

// The scp form may name a sub-group: the owner is the first piece, the name the rest.
TEST(ParseRepo, SshFormKeepsASubGroupInTheName) {
  auto r = parseRepo("git@quarvel.com:group/sub/repo.git");
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The slash stays in the name, which lets gitURL rebuild the input exactly.
  EXPECT_EQ(*r, (Repo{"group", "sub/repo", "quarvel.com"}));
  EXPECT_EQ(gitURL(*r, "ssh"), "git@quarvel.com:group/sub/repo.git");
  auto deeper = parseRepo("git@h:g/a/b/c");
  ASSERT_TRUE(deeper.ok());
  EXPECT_EQ(deeper->name, "a/b/c");
}

TEST(RepoGitURL, RoundTripsThroughParseRepo) {
  // The host has to be given here: with an empty one gitURL would fill in the default host, and
  // the parsed Repo would no longer equal r.
  Repo r{"owner", "repo", "quarvel.com"};
  for (const char* proto : {"ssh", "https"}) {
    auto back = parseRepo(gitURL(r, proto));
    ASSERT_TRUE(back.ok()) << proto;
    EXPECT_TRUE(*back == r) << proto << ": " << back->owner << "/" << back->name << "@" << back->host;
  }
}

}  // namespace
}  // namespace qv::git
