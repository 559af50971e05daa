/*
 * Checks quoting against exact literals, first with the built-in idea of what prints and then with
 * a predicate supplied by the caller.
 */
#include "core/quote.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Quoted, EscapesWhatDoesNotPrint) {
  EXPECT_EQ(quoted("a \"b\" \\ c"), R"("a \"b\" \\ c")");
  EXPECT_EQ(quoted("\t\n\x1b\x7f"), R"("\t\n\x1b\x7f")");
  EXPECT_EQ(quoted("\xc3\xa9"), "\"\xc3\xa9\"");                  // é stays
  EXPECT_EQ(quoted("\xc2\x9b|\xe2\x80\x8b"), R"("\u009b|\u200b")");  // C1 control, zero-width space
  EXPECT_EQ(quoted("\xff"), R"("\xff")");
}

bool asciiLettersOnly(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

TEST(AppendQuotedEscaped, AsksTheCallerWhatPrints) {
  std::string out = "x=";
  appendQuotedEscaped(out, "ab c\xc3\xa9\xf0\x9f\x98\x80", asciiLettersOnly);
  EXPECT_EQ(out, R"(x="ab\x20c\u00e9\U0001f600")");
}

}  // namespace
}  // namespace qv
