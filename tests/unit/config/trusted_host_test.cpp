/*
 * Runs tables of strings through normalizeTrustedHost to fix which become a lower-case host name
 * and which are refused, and ties the API host constant to the web host constant.
 */
#include "config/trusted_host.h"

#include <gtest/gtest.h>

#include "config/hosts.h"

namespace qv::config {
namespace {

TEST(NormalizeTrustedHost, AcceptsBareHostNames) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Outer white space is trimmed and letters are lower-cased; input that is blank after trimming
  // stands for the default host.
  const Case cases[] = {
      {"", "quarvel.com"},
      {"  \t ", "quarvel.com"},
      {"  Git.Example-Host.ORG \n", "git.example-host.org"},
      {"\xC2\xA0quarvel.com\xE3\x80\x80", "quarvel.com"},  // no-break and ideographic spaces
      {"host42", "host42"},
      {".lead..dots.", ".lead..dots."},  // structure is not checked
  };
  for (const auto& c : cases) {
    auto r = normalizeTrustedHost(c.in);
    ASSERT_TRUE(r.ok()) << c.in;
    EXPECT_EQ(*r, c.want) << c.in;
  }
}

TEST(NormalizeTrustedHost, RefusesAnythingButAName) {
  const char* cases[] = {
      "https://quarvel.com", "quarvel.com:443", "quarvel.com/path", "user@quarvel.com",
      "quarvel\\com",        "my_host",         "quarv\xC3\xA9l.com", "quar vel.com",
      "host?x=1",            "host#frag",       "\xE2\x84\xAA.com",  // Kelvin sign, not "k"
  };
  for (const char* c : cases) {
    auto r = normalizeTrustedHost(c);
    ASSERT_FALSE(r.ok()) << c;
    EXPECT_EQ(r.error().message(), "invalid host: use a trusted hostname such as quarvel.com") << c;
  }
  // The length is given because a C string would end at the NUL and pass as the valid name "a".
  EXPECT_FALSE(normalizeTrustedHost(std::string_view("a\0b", 3)).ok());
}

TEST(DefaultHosts, ApiHostIsApiDotWebHost) {
  // Changing one constant without the other fails here.
  EXPECT_EQ(std::string("api.") + std::string(kDefaultWebHost), kDefaultApiHost);
}

}  // namespace
}  // namespace qv::config
