/*
 * Checks the parsers for template literals: escaped characters, quoted and raw strings, integers
 * and floats. The parsers return a value on success and an empty result for malformed or
 * out-of-range input, so the tests compare the value or expect false.
 */
#include "output/template/literals.h"

#include <gtest/gtest.h>

namespace qv::tmpl::detail {
namespace {

TEST(TemplateLiterals, UnquoteCharTellsBytesFromCharacters) {
  size_t i = 0;
  auto r = unquoteChar(R"(\u00e9)", i, '"');
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, U'\u00e9');
  EXPECT_TRUE(r->second);
  // The index has moved past the six characters of the escape.
  EXPECT_EQ(i, 6u);
  i = 0;
  r = unquoteChar(R"(\xe9)", i, '"');
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 0xE9u);
  EXPECT_FALSE(r->second);
  i = 0;
  EXPECT_FALSE(unquoteChar(R"(\')", i, '"'));  // only the literal's own quote is escaped
  i = 0;
  // D800 is half of a surrogate pair and no character on its own.
  EXPECT_FALSE(unquoteChar(R"(\ud800)", i, '"'));
}

TEST(TemplateLiterals, UnquoteString) {
  // \101 is octal for 65, the letter A.
  EXPECT_EQ(unquoteString(R"("a\tb\101")"), "a\tbA");
  // A raw string loses its carriage returns but keeps backslashes as they are.
  EXPECT_EQ(unquoteString("`a\r\nb\\n`"), "a\nb\\n");
  EXPECT_FALSE(unquoteString(R"("\q")"));
}

TEST(TemplateLiterals, IntegerBasesUnderscoresAndRange) {
  using P = std::pair<uint64_t, bool>;
  // Magnitude and sign come back separately, here 255 and true, which leaves all 64 bits to the
  // magnitude.
  EXPECT_EQ(parseIntLiteral("-0x_ff"), P(255, true));
  EXPECT_EQ(parseIntLiteral("0o17"), P(15, false));
  EXPECT_EQ(parseIntLiteral("017"), P(15, false));
  EXPECT_EQ(parseIntLiteral("0b1_01"), P(5, false));
  EXPECT_EQ(parseIntLiteral("18446744073709551615"), P(UINT64_MAX, false));
  EXPECT_FALSE(parseIntLiteral("18446744073709551616"));
  EXPECT_FALSE(parseIntLiteral("1__0"));
  // A leading 0 means octal, where 8 is not a digit.
  EXPECT_FALSE(parseIntLiteral("08"));
}

TEST(TemplateLiterals, FloatsAndHexIntegers) {
  // -10.5 times ten to the first gives -105.
  EXPECT_EQ(parseFloatLiteral("-1_0.5e1"), -105.0);
  EXPECT_EQ(parseFloatLiteral("0x1p-2"), 0.25);
  EXPECT_FALSE(parseFloatLiteral("0x1.8"));  // a hexadecimal float needs its exponent
  EXPECT_FALSE(parseFloatLiteral("1e999"));
  EXPECT_TRUE(isHexInt("0x1e"));
  // The e in 0x1e is a digit, whereas a p starts an exponent and makes the literal a float.
  EXPECT_FALSE(isHexInt("0x1p3"));
}

}  // namespace
}  // namespace qv::tmpl::detail
