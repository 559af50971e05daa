// The quick reader may refuse any text (the library's parser then decides),
// but a text it takes must be one the library takes, with the same events.
#include "api/records/json_scan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace qv::api::stream {
namespace {

// Events as one line of text each, from either reader.
struct Log final : JsonEvents {
  // One line per event, in arrival order, so comparing two logs as strings checks the kind, value
  // and order of the events at once.
  std::string text;
  void null() override { text += "null\n"; }
  void boolean(bool b) override { text += b ? "true\n" : "false\n"; }
  void integer(int64_t n) override { text += "int " + std::to_string(n) + "\n"; }
  void unsignedInt(uint64_t n) override { text += "uint " + std::to_string(n) + "\n"; }
  // Dumping through the library keeps enough digits to read the same double back, so two reals
  // that differ at all give different lines. 1E+2 is logged as "real 100.0", which stays distinct
  // from "uint 100".
  void real(double d) override { text += "real " + nlohmann::json(d).dump() + "\n"; }
  // The dump escapes quotes and control characters, so a string holding a newline still takes one
  // line and cannot pass for a second event.
  void string(std::string_view s) override { text += "string " + nlohmann::json(std::string(s)).dump() + "\n"; }
  void key(std::string_view s) override { text += "key " + nlohmann::json(std::string(s)).dump() + "\n"; }
  void beginObject() override { text += "{\n"; }
  void endObject() override { text += "}\n"; }
  void beginArray() override { text += "[\n"; }
  void endArray() override { text += "]\n"; }
};

// Adapts the library's SAX callbacks to the same Log the quick reader fills, so formatting cannot
// cause a difference. Log's methods return void; the comma supplies the true that tells the parser
// to go on.
struct LibraryLog {
  Log& log;
  bool null() { return log.null(), true; }
  bool boolean(bool b) { return log.boolean(b), true; }
  bool number_integer(int64_t n) { return log.integer(n), true; }
  bool number_unsigned(uint64_t n) { return log.unsignedInt(n), true; }
  bool number_float(double d, const std::string&) { return log.real(d), true; }
  bool string(std::string& s) { return log.string(s), true; }
  // Required by the SAX interface, but JSON text has no binary values.
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(size_t) { return log.beginObject(), true; }
  bool start_array(size_t) { return log.beginArray(), true; }
  bool key(std::string& s) { return log.key(s), true; }
  bool end_object() { return log.endObject(), true; }
  bool end_array() { return log.endArray(), true; }
  bool parse_error(size_t, const std::string&, const nlohmann::json::exception&) { return false; }
};

// The library's events, or "refused".
std::string libraryEvents(std::string_view text) {
  Log log;
  LibraryLog sax{log};
  // Events logged before a syntax error are dropped: "[1,]" logs "[" and "uint 1" first, yet
  // yields just "refused". No log can equal that word, since each event line ends in a newline.
  if (!nlohmann::json::sax_parse(text, &sax)) return "refused";
  return log.text;
}

// The quick reader's events, or "refused".
std::string quickEvents(std::string_view text, int maxDepth = 1000) {
  ScanShape shape;
  // The whole text is checked before sendJson emits anything, so a refused text leaves no partial
  // log. The shape is not used here.
  if (!checkJson(text, maxDepth, shape)) return "refused";
  Log log;
  sendJson(text, log);
  return log.text;
}

TEST(JsonScan, TakesWhatTheServiceWritesWithTheLibrarysEvents) {
  // The numbers sit on the borders between kinds: 18446744073709551615 still fits uint64, while
  // one more becomes a real, as does one below the int64 minimum.
  const char* cases[] = {
      R"([{"id": 1, "body": "Comment 1", "user": {"login": "demo", "id": "u1"}, "created_at": "2026-12-15T04:15:18Z"}])",
      " \t\r\n{ \"a\" : [ ] , \"b\" : { } }\n",
      R"({"n": [0, -0, 7, -7, 9223372036854775807, -9223372036854775808, 18446744073709551615]})",
      R"([18446744073709551616, -9223372036854775809, 1.5, -2.25e-3, 1E+2, 0.0, 1e308])",
      R"(["", "\"\\\/\b\f\n\r\t", "\u00e9\u20ac\ud83d\ude00\u0000", "caf\u00E9 plain", "x\u0041y"])",
      "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xed\x9f\xbf\xf4\x8f\xbf\xbf\x7f\"]",
      R"({"a": {"a": {"a": [true, false, null]}}, "a": 1})",
      "\"just a string\"",
      "12",
      "null",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const std::string want = libraryEvents(text);
    // Without this, a case both readers refuse would pass as a match.
    ASSERT_NE(want, "refused");
    EXPECT_EQ(quickEvents(text), want);
  }
}

TEST(JsonScan, RefusesWhatItCannotTakeWhole) {
  // One level past quickEvents' default limit of 1000; the last check of this test takes exactly
  // 1000.
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  const std::string cases[] = {
      "",
      "   ",
      "\xef\xbb\xbf[1]",  // a byte-order mark, which the library skips
      "[1,]",
      "{\"a\" 1}",
      "{\"a\": 1,}",
      "[1] [2]",
      "[01]",
      "[1.]",
      "[-]",
      "[1e]",
      "[1e999]",
      "[-1e999]",
      "[tru]",
      "[nul]",
      "[\"open]",
      "[\"\\x\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"\\u12\"]",
      "[\"tab\there\"]",
      "[\"\xc0\xaf\"]",
      "[\"\xed\xa0\x80\"]",
      "[\"\xf4\x90\x80\x80\"]",
      "[\"\xe2\x82\"]",
      "{\"a\": 1",
      "[1}",
      "{1: 2}",
      deep,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    // The library is not consulted, because it takes some of these texts, such as the one with a
    // byte-order mark.
    EXPECT_EQ(quickEvents(text), "refused");
  }
  EXPECT_NE(quickEvents(std::string(1000, '[') + std::string(1000, ']')), "refused");
}

// Every cut and every one-byte change of a document: whatever the quick
// reader takes, the library takes with the same events.
TEST(JsonScan, NeverTakesWhatTheLibraryReadsOtherwise) {
  // Escapes inside the raw literals reach the reader as JSON escapes, while the ordinary literals
  // between them add real UTF-8 bytes. The long string puts plain runs before and after both an
  // escape and a multi-byte character.
  const std::string doc =
      R"({"id": -12, "n": 18446744073709551615, "f": 2.5e1, "s": "a\"\u00e9\ud83d\ude00)"
      "\xc3\xa9"
      R"(", "l": [true, false, null, {}], "e": "", "long": "0123456789abcdef0123456789\n0123456789abcdef)"
      "\xe2\x82\xac"
      R"(0123456789abcdef0123456789"})";
  // Besides structural characters, these include a raw control byte, a lone continuation byte, a
  // lead byte without its continuation, and 0xff, which UTF-8 never uses.
  const char replacements[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '0', '-', 'e', '.', 'u', 'x', '\x01',
                               '\x80', '\xc3', '\xff'};
  size_t taken = 0;
  // The bound is inclusive so that the last cut is the whole document; shorter ones leave the
  // outer object open.
  for (size_t cut = 0; cut <= doc.size(); ++cut) {
    const std::string text = doc.substr(0, cut);
    const std::string quick = quickEvents(text);
    if (quick == "refused") continue;
    ++taken;
    EXPECT_EQ(quick, libraryEvents(text)) << text;
  }
  for (size_t at = 0; at < doc.size(); ++at) {
    for (char c : replacements) {
      // A fresh copy each time keeps changes from piling up. Some stay valid: '0' over the 'e' of
      // 2.5e1 gives 2.501, which must then read alike in both.
      std::string text = doc;
      text[at] = c;
      const std::string quick = quickEvents(text);
      if (quick == "refused") continue;
      ++taken;
      EXPECT_EQ(quick, libraryEvents(text)) << text;
    }
  }
  // The whole document and many of its changes are taken, so the comparison ran.
  EXPECT_GT(taken, doc.size());
}

TEST(JsonScan, CountsTheTopLevelEntriesAsAnUpperBound) {
  // The expected count for a list is its top-level commas plus one, hence 1 for "[]". Commas in
  // strings or nested values do not count, and an object gives 0.
  struct Case {
    const char* text;
    size_t entries;
  } cases[] = {
      {"[]", 1},  // as the count before any reading always gave
      {R"([1, "a,b", [2, 3], {"x": [4, 5]}])", 4},
      {R"({"a": 1, "b": 2})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScanShape shape;
    ASSERT_TRUE(checkJson(c.text, 1000, shape));
    EXPECT_EQ(shape.topEntries, c.entries);
  }
}

}  // namespace
}  // namespace qv::api::stream
