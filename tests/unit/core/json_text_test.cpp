#include "core/json_text.h"
#include "core/json_writer.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(JsonText, IndentsEscapesHtmlAndEndsWithOneNewline) {
  Json j = Json::object();
  // Keys go in as b, a, n, o, list and are expected in that order, so insertion order is kept
  // rather than sorted.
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
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, and the first number is beyond
  // int64_t but fits uint64_t.
  Json j = Json::parse("[12345678901234567890, 9007199254740993, 1.5, 10.0]");
  EXPECT_EQ(jsonCompact(j), "[12345678901234567890,9007199254740993,1.5,10]");
  EXPECT_EQ(jsonCompact(Json(std::string("a\x01\n\xff\xe2\x80\xa8 中"))), "\"a\\u0001\\n\\ufffd\\u2028 中\"");
  EXPECT_EQ(jsonCompact(Json("<x>"), false), "\"<x>\"");
}

// C1 controls are escaped like C0 ones and read back the same; the characters
// around them and DEL stay as they are.
TEST(JsonText, EscapesC1Controls) {
  // The literal is split after \x9b because the following 2 would otherwise be read as another hex
  // digit.
  const std::string value = "csi\xc2\x9b" "2J pad\xc2\x80\xc2\x9f nbsp\xc2\xa0 del\x7f";
  const std::string text = jsonCompact(Json(value));
  EXPECT_EQ(text, "\"csi\\u009b2J pad\\u0080\\u009f nbsp\xc2\xa0 del\x7f\"");
  EXPECT_EQ(Json::parse(text).get<std::string>(), value);
  std::string streamed;
  JsonWriter w(streamed);
  w.value(value);
  w.finish();
  EXPECT_EQ(streamed, text + "\n");
}

// Long runs are passed over in blocks; a character needing an escape at any
// place in a long text is escaped as it is on its own.
TEST(JsonText, EscapesAlikeAnywhereInALongText) {
  const std::string specials[] = {"\"", "\\", "<", ">", "&", "\n", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xc2\x9b",
                                  "\xe2\x80\xa8", "\xf0\x9f\x98\x80", "\xff"};
  const std::string plain = "The quick brown fox jumps over the lazy dog 0123456789";
  auto bare = [](std::string_view s, bool htmlSafe) {
    std::string out;
    appendJsonString(out, s, htmlSafe);
    return out.substr(1, out.size() - 2);
  };
  for (bool htmlSafe : {true, false}) {
    for (const std::string& special : specials) {
      for (size_t at = 0; at <= plain.size(); ++at) {
        SCOPED_TRACE(special + " at " + std::to_string(at));
        const std::string head = plain.substr(0, at), tail = plain.substr(at);
        std::string piecewise;
        for (size_t i = 0; i < head.size(); i += 8) piecewise += bare(head.substr(i, 8), htmlSafe);
        piecewise += bare(special, htmlSafe);
        for (size_t i = 0; i < tail.size(); i += 8) piecewise += bare(tail.substr(i, 8), htmlSafe);
        EXPECT_EQ(bare(head + special + tail, htmlSafe), piecewise);
      }
    }
  }
}

}  // namespace
}  // namespace qv
