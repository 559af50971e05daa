/*
 * Compares the streaming JSON writer with the tree writer by producing the same document through
 * both, first into a string and then into a stream that records each write. It also checks that a
 * buffered descriptor stream keeps bytes in order when writes are larger than its buffer.
 */
#include "core/json_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "term/iostreams.h"

namespace qv {
namespace {

// The same document through the tree writer and the streaming one.
void writeSample(JsonWriter& w, Json& tree, int copies) {
  // Each step is done twice, once on w and once on the tree, so a change to one side needs the
  // same change on the other.
  w.beginArray();
  tree = Json::array();
  for (int i = 0; i < copies; ++i) {
    w.beginObject();
    Json o = Json::object();
    w.key("name");
    w.value("<issue \"list\"> & \\ \t\x01 中");
    o["name"] = "<issue \"list\"> & \\ \t\x01 中";
    w.key("hidden");
    w.value(i % 2 == 0);
    o["hidden"] = i % 2 == 0;
    w.key("count");
    w.value(int64_t{-42});
    o["count"] = -42;
    w.key("enum");
    w.value(std::vector<std::string>{"open", "closed"});
    o["enum"] = {"open", "closed"};
    w.key("none");
    w.value(std::vector<std::string>{});
    o["none"] = Json::array();
    w.key("empty");
    w.beginObject();
    w.endObject();
    o["empty"] = Json::object();
    w.key("nested");
    w.beginArray();
    w.beginObject();
    w.key("x");
    w.value("");
    w.endObject();
    w.endArray();
    o["nested"] = Json::array({Json::object({{"x", ""}})});
    // Names that need escaping, and nesting whose indentation outgrows the
    // one-piece path for member names.
    w.key("odd \"<name>\" 中");
    w.value("x");
    o["odd \"<name>\" 中"] = "x";
    w.key("deep");
    // Each level indents by two more spaces. The outermost level key stands at 6, inside the
    // array, the item and the first object, so the innermost of the 70 stands at 144.
    for (int d = 0; d < 70; ++d) {
      w.beginObject();
      w.key("level");
    }
    w.value("bottom");
    for (int d = 0; d < 70; ++d) w.endObject();
    Json deep = "bottom";
    // The tree is built from the inside out, wrapping the value 70 times, while the writer goes
    // from the outside in.
    for (int d = 0; d < 70; ++d) deep = Json::object({{"level", std::move(deep)}});
    o["deep"] = std::move(deep);
    w.endObject();
    tree.push_back(std::move(o));
  }
  w.endArray();
  w.finish();
}

TEST(JsonWriter, WritesWhatTheTreeWriterWrites) {
  std::string text;
  JsonWriter w(text);
  Json tree;
  writeSample(w, tree, 2);
  EXPECT_EQ(text, jsonIndented(tree));

  std::string empty;
  JsonWriter e(empty);
  e.beginObject();
  e.endObject();
  e.finish();
  EXPECT_EQ(empty, "{}\n");
}

// Keeps every write as a separate piece, so the size of each can be checked as well as the joined
// text.
class RecordingStream final : public OutStream {
 public:
  void write(std::string_view s) override { pieces.emplace_back(s); }
  std::vector<std::string> pieces;
};

TEST(JsonWriter, LongOutputLeavesInBoundedPieces) {
  RecordingStream out;
  JsonWriter w(out);
  Json tree;
  writeSample(w, tree, 400);
  std::string joined;
  for (const auto& p : out.pieces) {
    // Small pieces: the writer itself holds little; the stream does the buffering.
    EXPECT_LE(p.size(), 1024u);
    joined += p;
  }
  EXPECT_GT(out.pieces.size(), 10u);
  EXPECT_EQ(joined, jsonIndented(tree));
}

TEST(FdOutStream, KeepsOrderWhenLargeWritesBypassTheBuffer) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Larger than the whole buffer, so it cannot be held there; the pending "a" has to reach the
  // file before it.
  std::string big(FdOutStream::kBufferSize + 100, 'x');
  {
    FdOutStream out(fileno(f), true);
    out.write("a");
    out.write(big);
    out.write("b");
    // Together with the waiting "b" this makes exactly kBufferSize bytes, the edge case, before
    // "c" adds one more.
    out.write(std::string(FdOutStream::kBufferSize - 1, 'y'));
    out.write("c");
  }
  // The stream has ended with the block above, so its buffered bytes are in the file. Both share
  // one file position, which now stands at the end.
  std::rewind(f);
  std::string got;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) got.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(got, "a" + big + "b" + std::string(FdOutStream::kBufferSize - 1, 'y') + "c");
}

}  // namespace
}  // namespace qv
