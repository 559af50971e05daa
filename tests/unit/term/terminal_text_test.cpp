#include "term/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/color.h"

namespace qv {
namespace {

TEST(TerminalText, ControlCharactersBecomeVisible) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ✓ Grüße\tand a tab\n", "plain ✓ Grüße\tand a tab\n"},
      {"windows line\r\nnext\r\n", "windows line\nnext\n"},
      {"over\rwrite", "over^Mwrite"},
      {"two\r\r\n", "two^M\n"},
      {"\x1b[2Jcleared", "^[[2Jcleared"},
      {"\x1b]0;title\x07", "^[]0;title^G"},
      {"\x1b]52;c;cHduZWQ=\x1b\\", "^[]52;c;cHduZWQ=^[\\"},
      {std::string("nul\0one\x01", 8), "nul^@one^A"},
      {"\x1f\x7f", "^_^?"},
      {"csi \xc2\x9b" "31m first \xc2\x80 last \xc2\x9f", "csi \\u009b31m first \\u0080 last \\u009f"},
      {"nbsp \xc2\xa0 stays", "nbsp \xc2\xa0 stays"},
      // Bytes outside any character: those an 8-bit terminal reads as C1 are shown.
      {"stray \x9b and \x80", "stray \\x9b and \\x80"},
      {"latin1 \xe9 and \xff", "latin1 \xe9 and \xff"},
      {"overlong \xc0\x9b", "overlong \xc0\\x9b"},
      {"surrogate \xed\xa0\x80", "surrogate \xed\xa0\\x80"},
      {"cut \xe2\x9c", "cut \xe2\\x9c"},
      {"four \xf0\x9f\x98\x80 bytes", "four \xf0\x9f\x98\x80 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminalText(c.in), c.out) << ::testing::PrintToString(c.in);
}

// git's progress redraws its line with a CR; nothing else gets through.
TEST(TerminalText, AProgressFilterKeepsCarriageReturnsOnly) {
  TerminalTextFilter f(true);
  std::string out;
  f.feed("Receiving objects:  50%\r", out);
  f.feed("Receiving objects: 100%\r\nremote: \x1b]0;owned\x07" "done\r", out);
  f.settle(out);
  EXPECT_EQ(out, "Receiving objects:  50%\rReceiving objects: 100%\nremote: ^[]0;owned^Gdone\r");
}

TEST(TerminalText, OnlyTheProgramsOwnColoursPass) {
  const ColorScheme on(false);
  EXPECT_EQ(terminalText(on.bold("x") + on.green("✓") + on.gray("y")),
            "\x1b[1mx\x1b[0m\x1b[32m✓\x1b[0m\x1b[90my\x1b[0m");
  // The same sequences from elsewhere, and the key with one byte wrong, are text.
  EXPECT_EQ(terminalText("\x1b[32mforged\x1b[0m"), "^[[32mforged^[[0m");
  std::string wrongKey(ownEscape());
  wrongKey.back() = static_cast<char>(wrongKey.back() ^ 1);
  EXPECT_EQ(terminalText(wrongKey + "[1m").substr(0, 2), "^[");
  // What a scheme makes holds no sequence a terminal would act on without the
  // filter: ESC is followed by the key, whose bytes are all above 0x7F.
  EXPECT_EQ(on.red("r").find("\x1b["), std::string::npos);
  ASSERT_EQ(ownEscape().size(), 9u);
  EXPECT_EQ(ownEscape()[0], '\x1b');
  for (char c : ownEscape().substr(1)) EXPECT_GE(static_cast<unsigned char>(c), 0x80);
  // A bare ESC right before one of ours.
  EXPECT_EQ(terminalText("a\x1b" + on.bold("b")), "a^[\x1b[1mb\x1b[0m");
}

// Writes come in pieces: whatever the cut, the result is that of the whole.
TEST(TerminalText, SplitAnywhereGivesTheSameText) {
  const ColorScheme on(false);
  const std::string whole = "a\r\nb\rc\x1b[2J" + on.cyan("é") + "\xc2\x9b\xe2\x9c\x93\xf0\x9f\x98\x80\x9b\r";
  const std::string expected = terminalText(whole);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    TerminalTextFilter f;
    std::string out;
    f.feed(std::string_view(whole).substr(0, cut), out);
    f.feed(std::string_view(whole).substr(cut), out);
    f.settle(out);
    EXPECT_EQ(out, expected) << "cut at " << cut;
  }
  TerminalTextFilter f;
  std::string out;
  for (char c : whole) f.feed(std::string_view(&c, 1), out);
  f.settle(out);
  EXPECT_EQ(out, expected) << "byte by byte";
}

// Appends to a string that outlives the stream.
class AppendingStream final : public OutStream {
 public:
  explicit AppendingStream(std::string& to) : to_(to) {}
  void write(std::string_view s) override { to_.append(s); }

 private:
  std::string& to_;
};

TEST(TerminalOutStream, FiltersWritesAndKeepsRawWritesInOrder) {
  std::string seen;
  {
    TerminalOutStream out(std::make_unique<AppendingStream>(seen));
    out.write("title\x1b]0;x\x07 ends with CR\r");
    out.write("\nnext \xe2\x9c");
    out.write("\x93 half\r");
    // Raw bytes come after the held CR, which has no LF now.
    out.writeRaw("{\"raw\": \"\x7f\"}\n");
    out.write("tail\r");
    out.flush();
    EXPECT_EQ(seen, "title^[]0;x^G ends with CR\nnext \xe2\x9c\x93 half^M{\"raw\": \"\x7f\"}\ntail^M");
    out.write("\x1b");
  }
  EXPECT_TRUE(seen.ends_with("tail^M^[")) << "held bytes are written when the stream ends";
}

}  // namespace
}  // namespace qv
