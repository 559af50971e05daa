#include "core/json_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(JsonText, IndentsEscapesHtmlAndEndsWithOneNewline) {
  Json j = Json::object();
  j["b"] = "<a href=\"x\">&</a>";
  j["a"] = Json::array();
  j["n"] = nullptr;
  j["o"] = Json::object();
  j["list"] = {1, 2};
  EXPECT_EQ(jsonIndented(j),
            "{\n  \"b\": \"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\",\n  \"a\": [],\n  \"n\": null,\n"
            "  \"o\": {},\n  \"list\": [\n    1,\n    2\n  ]\n}\n");
}

TEST(JsonText, KeepsBigIntegersAndEscapesControlAndInvalidBytes) {
  Json j = Json::parse("[12345678901234567890, 9007199254740993, 1.5, 10.0]");
  EXPECT_EQ(jsonCompact(j), "[12345678901234567890,9007199254740993,1.5,10]");
  EXPECT_EQ(jsonCompact(Json(std::string("a\x01\n\xff\xe2\x80\xa8 中"))), "\"a\\u0001\\n\\ufffd\\u2028 中\"");
  EXPECT_EQ(jsonCompact(Json("<x>"), false), "\"<x>\"");
}

}  // namespace
}  // namespace qv
