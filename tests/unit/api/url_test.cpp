/*
 * Checks the helpers that escape, split and resolve addresses and that check header text, mostly
 * as tables of input and expected output. Path segments and form values follow different escaping
 * rules, and origins are compared after host case and default ports are evened out.
 */
#include "api/url.h"

#include <gtest/gtest.h>

namespace qv::api {
namespace {

// Characters that are legal inside a segment, such as =, @ and :, stay as they are. Dots stay too:
// "../../user" is harmless once its slashes are escaped, since it is then a single segment.
TEST(PathSegment, EscapesEverythingThatCouldLeaveTheSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"octocat", "octocat"},
      {"my-repo_1.0", "my-repo_1.0"},
      {"12345678901234567890", "12345678901234567890"},
      {"v1.0.0", "v1.0.0"},
      {"a/b", "a%2Fb"},
      {"../../user", "..%2F..%2Fuser"},
      {"x?admin=1", "x%3Fadmin=1"},
      {"frag#1", "frag%231"},
      {"sp ace", "sp%20ace"},
      {"100%", "100%25"},
      {"back\\slash", "back%5Cslash"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
      {"user@host:1", "user@host:1"},
  };
  for (const auto& [in, want] : cases) {
    auto got = pathSegment(in);
    ASSERT_TRUE(got.ok()) << in;
    EXPECT_EQ(*got, want);
  }
  // Escaping cannot help here: dots are not escaped, and an empty segment would leave two slashes
  // in a row.
  for (const char* bad : {"", ".", ".."}) {
    auto got = pathSegment(bad);
    ASSERT_FALSE(got.ok()) << bad;
    EXPECT_EQ(got.error().message(), std::string("invalid path segment \"") + bad + "\"");
  }
}

// A space becomes a plus sign and a slash is escaped. Keys sort by byte, so "B" precedes "labels",
// while the values of one key keep their order b, a.
TEST(FormEncoding, SortsKeysAndKeepsValueOrder) {
  EXPECT_EQ(queryEscape("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
  Form f{{"title", {"Hello world"}}, {"labels", {"b", "a"}}, {"B", {"1"}}};
  EXPECT_EQ(encodeForm(f), "B=1&labels=b&labels=a&title=Hello+world");
  EXPECT_EQ(encodeForm({}), "");
}

// The authority keeps its spelling and port, while hostname is in lower case for comparison. The
// fragment is dropped.
TEST(ParseUrl, SplitsAuthorityAndKnowsDefaultPorts) {
  auto u = parseUrl("HTTPS://API.Example.com:8443/api/v5/user?x=1#frag");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->authority, "API.Example.com:8443");
  EXPECT_EQ(u->hostname, "api.example.com");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->pathAndQuery, "/api/v5/user?x=1");
  EXPECT_EQ(u->origin(), (Origin{"https", "api.example.com", 8443}));

  // A missing port is filled in from the scheme, so no port and :443 give equal origins for https.
  EXPECT_EQ(parseUrl("https://h.test")->origin(), (Origin{"https", "h.test", 443}));
  EXPECT_EQ(parseUrl("https://h.test:443/")->origin(), parseUrl("https://H.TEST/x")->origin());
  EXPECT_NE(parseUrl("http://h.test/")->origin(), parseUrl("https://h.test/")->origin());
  // The brackets of an IPv6 address are not part of the hostname.
  EXPECT_EQ(parseUrl("https://[::1]:9/")->hostname, "::1");
  EXPECT_EQ(parseUrl("https://user:pw@h.test/")->authority, "h.test");

  // Port 99999 is above the 65535 limit.
  for (const char* bad : {"h.test/x", "https://", "https://h.test:99999/", "https://h.test:x/", "https://a b/",
                          "https:/h.test", "https://[::1/"})
    EXPECT_FALSE(parseUrl(bad).ok()) << bad;
}

// The base query is not carried over. "c" replaces the last segment b, "../z" goes one level
// higher, and "//" keeps only the scheme.
TEST(ResolveReference, HandlesTheLocationForms) {
  const char* base = "https://api.test/api/v5/repos/a/b?x=1";
  const std::pair<const char*, const char*> cases[] = {
      {"https://cdn.test/f", "https://cdn.test/f"},
      {"http://cdn.test/f", "http://cdn.test/f"},
      {"//cdn.test/f", "https://cdn.test/f"},
      {"/other?y=2", "https://api.test/other?y=2"},
      {"c", "https://api.test/api/v5/repos/a/c"},
      {"../z", "https://api.test/api/v5/repos/z"},
      {"?q=1", "https://api.test/api/v5/repos/a/b?q=1"},
  };
  for (const auto& [ref, want] : cases) {
    auto got = resolveReference(base, ref);
    ASSERT_TRUE(got.ok()) << ref;
    EXPECT_EQ(*got, want) << ref;
  }
}

// A name that is not a valid header token comes back unchanged. A line break in a value would
// begin a new header.
TEST(HeaderNames, AreCanonicalised) {
  EXPECT_EQ(canonicalHeaderKey("content-type"), "Content-Type");
  EXPECT_EQ(canonicalHeaderKey("X-REQUEST-id"), "X-Request-Id");
  EXPECT_EQ(canonicalHeaderKey("bad name"), "bad name");
  EXPECT_FALSE(validHeaderValue("a\r\nInjected: 1"));
  // The explicit length keeps the zero byte, which would otherwise end the string.
  EXPECT_FALSE(validHeaderValue(std::string("a\0b", 3)));
  EXPECT_TRUE(validHeaderValue("Bearer abc"));
}

}  // namespace
}  // namespace qv::api
