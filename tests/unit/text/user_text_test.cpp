/*
 * Checks how text from files and standard input becomes UTF-8 and how input already reduced to
 * question marks is detected. Byte strings go through decodeUserText first, by table and then with
 * every byte value. The two readers are then run on temporary files and in-memory streams, so
 * decoding and error messages are seen together. The last tests call the question mark check and
 * its error directly, with the platform passed as an argument, so the Windows outcome can be
 * tested on any system.
 */
#include "text/user_text.h"

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "testkit/testkit.h"

namespace qv::text {
namespace {

// Fifteen bytes in UTF-8: four characters of three bytes each, then a space and two letters. The
// UTF-16 and GBK inputs must decode to exactly these bytes.
const std::string kChinese = "中文正文 ok";

// Writes each unit as two bytes without adding a mark, so callers prepend their own. U+4E2D gives
// 4E 2D in big-endian order and 2D 4E otherwise. Surrogates are not checked, which lets the table
// build unpaired ones.
std::string utf16(std::u16string_view s, bool bigEndian) {
  std::string out;
  for (char16_t u : s) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(DecodeUserText, HandlesMarksEncodingsAndDamage) {
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  };
  // Input with no mark that is not valid UTF-8 is expected to decode as GB18030: D6 D0 becomes 中.
  // Some literals are split because a hex escape takes every hex digit after it, so a following
  // "b" or "c" would be swallowed.
  const Case cases[] = {
      {"plain UTF-8 kept byte for byte", kChinese + "\r\n", kChinese + "\r\n"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBF" + kChinese, kChinese},
      {"UTF-16LE with mark", "\xFF\xFE" + utf16(u"中文正文 ok", false), kChinese},
      {"UTF-16BE with mark", "\xFE\xFF" + utf16(u"中文正文 ok", true), kChinese},
      {"UTF-16LE odd byte dropped", "\xFF\xFE" + utf16(u"ab", false) + "x", "ab"},
      {"surrogate pair", "\xFF\xFE" + utf16(u"x\U0001F600y", false), "x\xF0\x9F\x98\x80y"},
      {"unpaired surrogates", "\xFE\xFF" + utf16(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}, true),
       "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"high surrogate at the end", "\xFF\xFE" + utf16(std::u16string{u'a', char16_t(0xD83D)}, false),
       "a\xEF\xBF\xBD"},
      {"UTF-8 mark then UTF-16 mark", "\xEF\xBB\xBF\xFF\xFE" + utf16(u"hi", false), "hi"},
      {"mark only", "\xFF\xFE", ""},
      {"empty", "", ""},
      {"GBK Chinese", "\xD6\xD0\xCE\xC4\xD5\xFD\xCE\xC4 ok", kChinese},
      {"GB18030 four-byte form", "\x81\x30\x81\x30", "\xC2\x80"},
      {"invalid runs become one mark each", "a\xFF\xFF" "b\xFF" "c", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
      {"truncated GBK pair", "ok\xD6", "ok\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeUserText(c.in), c.want) << c.what;
}

TEST(DecodeUserText, OutputIsAlwaysValidUtf8) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Bytes D8 to DF form two high surrogates followed by two low ones in either byte order, so each
  // marked input holds a valid pair between two unpaired halves.
  for (std::string s : {all, all.substr(128), std::string("\xFF\xFE") + all, std::string("\xFE\xFF") + all}) {
    std::string out = decodeUserText(s);
    EXPECT_TRUE(utf8::valid(out));
  }
}

TEST(ReadTextFile, DecodesAndReturnsReadErrors) {
  testkit::TempDir dir;
  testkit::writeFile(dir.file("le.md"), "\xFF\xFE" + utf16(u"中文正文 ok", false));
  testkit::writeFile(dir.file("plain.md"), kChinese);
  // Question marks in a file are ordinary text and come back unchanged.
  testkit::writeFile(dir.file("q.md"), "???");
  EXPECT_EQ(*readTextFile(dir.file("le.md")), kChinese);
  EXPECT_EQ(*readTextFile(dir.file("plain.md")), kChinese);
  EXPECT_EQ(*readTextFile(dir.file("q.md")), "???");

  auto missing = readTextFile(dir.file("none.md"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "open " + dir.file("none.md") + ": No such file or directory");
  // Opening a directory for reading succeeds and only the read fails, hence the "read" prefix here
  // and "open" above.
  auto isDir = readTextFile(dir.path());
  ASSERT_FALSE(isDir.ok());
  EXPECT_EQ(isDir.error().message(), "read " + dir.path() + ": Is a directory");
}

class FailingIn final : public InStream {
 public:
  // Fails on the first call and leaves the buffer untouched; the expected message below carries
  // the system text for EIO.
  long read(char*, size_t) override {
    errno = EIO;
    return -1;
  }
};

TEST(ReadTextFromFlag, ReadsDecodesAndPassesErrors) {
  EXPECT_EQ(*readTextFromFlag(IOStreams::test("")->in(), "--body-file"), "");
  EXPECT_EQ(*readTextFromFlag(IOStreams::test("\xD6\xD0\xCE\xC4")->in(), "--body-file"), "中文");
  FailingIn bad;
  auto r = readTextFromFlag(bad, "--body-file");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "read standard input: Input/output error");
}

#ifndef _WIN32
TEST(ReadTextFromFlag, QuestionMarksPassOutsideWindows) {
  testkit::ScopedEnv env("QUARVEL_CLI_ALLOW_LOSSY_STDIN", nullptr);
  EXPECT_EQ(*readTextFromFlag(IOStreams::test("title ??? body")->in(), "--body-file"), "title ??? body");
}
#endif

TEST(LossyStdinCheck, FiresOnlyForDamagedAsciiOnWindows) {
  struct Case {
    const char* raw;
    const char* allow;
    bool windows;
    bool want;
  };
  const Case cases[] = {
      {"?? ???", "", true, true},
      {"????", "", true, true},
      {"?? ???", "1", true, false},
      {"?? ???", "", false, false},
      {"?? ?? ?", "", true, false},
      {"\xE4\xB8\xAD ???", "", true, false},
      {"", "", true, false},
  };
  for (const Case& c : cases) {
    std::string decoded = decodeUserText(c.raw);
    EXPECT_EQ(isLikelyLossyPowerShellStdin(c.raw, decoded, c.allow, c.windows), c.want)
        << c.raw << " allow=" << c.allow << " windows=" << c.windows;
  }
  EXPECT_TRUE(hasQuestionMarkRun("a??b???", 3));
  // Four marks in total, but the longest run is two: other characters break a run.
  EXPECT_FALSE(hasQuestionMarkRun("a??b??", 3));
}

TEST(LossyStdinError, NamesTheFlagAndExample) {
  Error e = newLossyPowerShellStdinError("--comment-file");
  EXPECT_EQ(e.message(),
            "lossy Windows PowerShell stdin: Windows PowerShell seems to have replaced Chinese/non-ASCII "
            "stdin text with ??? before Quarvel CLI received it.\n"
            "\n"
            "Correct usage / 正确用法:\n"
            "  $OutputEncoding = [System.Text.UTF8Encoding]::new($false)\n"
            "  \"中文正文\" | quarvel pr review 1 -R owner/repo --comment-file -\n"
            "\n"
            "More stable / 更稳妥:\n"
            "  Set-Content -Path comment.md -Value \"中文正文\" -Encoding UTF8\n"
            "  quarvel pr review 1 -R owner/repo --comment-file comment.md\n"
            "\n"
            "Use the same --comment-file flag with the command you are running. If the literal question "
            "marks are intentional, set QUARVEL_CLI_ALLOW_LOSSY_STDIN=1.");
  EXPECT_TRUE(isLossyPowerShellStdinError(e));
  EXPECT_EQ(exitCode(&e), 1);

  // An empty flag name falls back to --body-file and the issue example.
  std::string def = newLossyPowerShellStdinError("").message();
  EXPECT_NE(def.find("  \"中文正文\" | quarvel issue create -R owner/repo --title \"标题\" --body-file -\n"),
            std::string::npos);
  EXPECT_NE(def.find("  quarvel issue create -R owner/repo --title \"标题\" --body-file body.md\n"),
            std::string::npos);
  EXPECT_TRUE(def.ends_with("Use the same --body-file flag with the command you are running. If the literal "
                            "question marks are intentional, set QUARVEL_CLI_ALLOW_LOSSY_STDIN=1."));
  EXPECT_NE(newLossyPowerShellStdinError("--notes-file").message().find("--notes-file body.md"),
            std::string::npos);

  // Recognition survives wrapping, yet an ordinary error with the same opening words is not
  // matched, so the message text alone does not decide.
  EXPECT_TRUE(isLossyPowerShellStdinError(Error::wrap("failed to read from stdin", e)));
  EXPECT_FALSE(isLossyPowerShellStdinError(Error::make("lossy Windows PowerShell stdin: not really")));
}

}  // namespace
}  // namespace qv::text
