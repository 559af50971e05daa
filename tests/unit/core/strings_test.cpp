#include "core/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::strings {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(Strings, TrimKeepsInnerTextAndKnowsWhichSpaceCounts) {
  struct Case {
    std::string_view in, ascii, unicode;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {" \t\n\v\f\r", "", ""},
      {" \r\n a b \v\f", "a b", "a b"},
      {"\xFF ", "\xFF", "\xFF"},  // an invalid byte is text
      // No-break space, ideographic space and U+2000: only the Unicode trim sees them.
      {"\u00A0x\u3000", "\u00A0x\u3000", "x"},
      {" \u2000x y\u2000 ", "\u2000x y\u2000", "x y"},
      {"\u00A0", "\u00A0", ""},
      {"\x0B\x1C", "\x1C", "\x1C"},  // \v is space, the file separator is not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimSpace(c.in), c.ascii) << c.in;
    EXPECT_EQ(trimUnicodeSpace(c.in), c.unicode) << c.in;
  }
}

TEST(Strings, TrimLeftAndRightTakeTheirOwnSet) {
  // A header field: space and tab on the left, a line end as well on the right.
  auto field = [](std::string_view s) { return trimRight(trimLeft(s, " \t"), " \t\r\n"); };
  EXPECT_EQ(field(" \tv a l\t\r\n"), "v a l");
  EXPECT_EQ(field("\r\nv"), "\r\nv");
  EXPECT_EQ(field(" \t\r\n"), "");
  EXPECT_EQ(trimRight("Usage:\n  x \n\n ", "\n "), "Usage:\n  x");
  EXPECT_EQ(trimRight("\t\n", "\n "), "\t");
  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank(" \t\n\v\f\r"));
  EXPECT_FALSE(isBlank(" \u00A0 "));
}

TEST(Strings, CaseIsAsciiOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"Content-Type", "content-TYPE", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"@[\\]^_", "`{|}~\x7F", false},  // one bit apart, but not letters
      {"\xC3\x89", "\xC3\xA9", false},   // É and é in UTF-8
      {"\xC9", "\xE9", false},           // É and é in Latin-1
      {"Z", "z", true},
  };
  for (const Case& c : cases) EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  EXPECT_EQ(toLower("GET Über @[Z]"), "get \xC3\x9C" "ber @[z]");
  EXPECT_EQ(toUpper("post über `{z}"), "POST \xC3\xBC" "BER `{Z}");
  EXPECT_EQ(toLower("\xC9\xDE"), "\xC9\xDE");
}

TEST(Strings, JoinAndSplitKeepEmptyPieces) {
  EXPECT_EQ(join({}, ", "), "");
  EXPECT_EQ(join({"a"}, ", "), "a");
  EXPECT_EQ(join({"a", "b", "c"}, ","), "a,b,c");
  EXPECT_EQ(join({"", "a", ""}, "|"), "|a|");

  struct Case {
    std::string_view in;
    Pieces want;
  };
  for (const Case& c : std::vector<Case>{{"", {""}},
                                         {"a", {"a"}},
                                         {"owner/repo", {"owner", "repo"}},
                                         {"/a//b/", {"", "a", "", "b", ""}}}) {
    EXPECT_EQ(split(c.in, '/'), c.want) << c.in;
  }
  for (const Case& c : std::vector<Case>{{"", {}},
                                         {" \t\n", {}},
                                         {"list [flags]", {"list", "[flags]"}},
                                         {"\v view\f <number>\r\n", {"view", "<number>"}},
                                         {"a\u00A0b", {"a\u00A0b"}}}) {
    EXPECT_EQ(splitFields(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace qv::strings
