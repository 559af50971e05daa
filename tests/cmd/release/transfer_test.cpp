/*
 * Pins the helpers used around file transfers: the text for a byte count, the content type picked
 * for a file, and the progress line for standard error. Sizes and signatures are checked as tables
 * of input and expected text. Type detection gets its own small mime.types file, so the result
 * does not depend on the machine. The drawing test moves a fake clock by hand and reads back an
 * in-memory stream, which makes the number of draws exact.
 */
#include "cmd/release/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/utf8.h"
#include "term/iostreams.h"
#include "testkit/testkit.h"

namespace qv::cmd::release {
namespace {

using namespace std::string_literals;

// The unit follows from the byte count before rounding: 1048575 is below 1 MiB, so it stays in KiB
// and 1023.999 prints as "1024.0 KiB".
TEST(FormatSize, UnitsAndOneDecimalOfTheExactQuotient) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},         {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},    {1280, "1.2 KiB"},        {1331, "1.3 KiB"},  // 1.25 rounds to even, 1.2998 up
      {1048575, "1024.0 KiB"}, {1048576, "1.0 MiB"}, {1073741823, "1024.0 MiB"},
      {uint64_t(5) << 40, "5.0 TiB"}, {UINT64_MAX, "16.0 EiB"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(formatSize(bytes), want) << bytes;
}

TEST(Sniff, SignaturesInTheirOrder) {
  // Samples holding zero bytes need the s suffix, since a plain literal would end at the first
  // zero. Some literals are split because a hex escape would swallow a following letter such as E
  // or f.
  const std::pair<std::string, const char*> cases[] = {
      {"  \n<!doctype html><p>", "text/html; charset=utf-8"},
      {"<p>x", "text/html; charset=utf-8"},
      {"<pre>", "text/plain; charset=utf-8"},  // a tag must end at a blank or ">"
      {"\t<?xml version", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {"\xFF\xFEh\0"s, "text/plain; charset=utf-16le"},
      {"\x89PNG\r\n\x1a\n\0\0"s, "image/png"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "audio/wave"},
      {"\0\0\0\x18" "ftypmp42\0\0\0\0mp41isom"s, "video/mp4"},
      {"\x1F\x8B\x08\0"s, "application/x-gzip"},
      {"PK\x03\x04rest"s, "application/zip"},
      {"\0asm\x01\0\0\0"s, "application/wasm"},
      {"plain words\r\n", "text/plain; charset=utf-8"},
      {"\x7F" "ELF\x02\x01"s, "application/octet-stream"},
      {"", "text/plain; charset=utf-8"},
  };
  for (const auto& [data, want] : cases) EXPECT_EQ(sniffContentType(data), want) << testing::PrintToString(data);
  // Only the first 512 bytes count.
  EXPECT_EQ(sniffContentType(std::string(512, 'a') + "\x01"), "text/plain; charset=utf-8");
}

TEST(DetectContentType, TableThenSniffingThenTheSystemTable) {
  testkit::TempDir dir;
  const std::string types = dir.file("mime.types");
  {
    std::FILE* f = std::fopen(types.c_str(), "w");
    std::fputs("# comment\napplication/x-sh\tsh bash\nimage/png png\n", f);
    std::fclose(f);
  }
  // These bytes sniff as application/octet-stream, so a more specific answer below has to come
  // from the file name.
  const std::string binary = "\x7F" "ELF\x02"s;
  EXPECT_EQ(detectContentType("CHANGELOG.MD", binary, types), "text/plain");
  EXPECT_EQ(detectContentType("app.tar.gz", "", types), "application/gzip");
  // The dot belongs to the directory, so the name has no extension and the PNG signature decides.
  EXPECT_EQ(detectContentType("dir.v2/logo", "\x89PNG\r\n\x1a\n"s, types), "image/png");
  EXPECT_EQ(detectContentType("install.BASH", binary, types), "application/x-sh");
  EXPECT_EQ(detectContentType("tool", binary, types), "application/octet-stream");
  EXPECT_EQ(detectContentType("tool.unknown", binary, types), "application/octet-stream");
  // A types file that does not exist is no error; the sniffed type stands.
  EXPECT_EQ(detectContentType("tool.sh", binary, dir.file("absent")), "application/octet-stream");
  // "#" ends a line's suffixes, so "z" is not one.
  EXPECT_EQ(mimeTypesLookup("a/b x y # z\n", "z"), "");
}

TEST(ProgressLine, FitsTheWidthAndTellsRateAndTimeLeft) {
  // 1 MiB in 2 seconds is 512 KiB/s, and the other 3 MiB at that rate take 6 seconds.
  EXPECT_EQ(Progress::line("app.zip", 1 << 20, 4 << 20, 2.0, 80),
            "app.zip  1.0 MiB / 4.0 MiB   25%  512.0 KiB/s  0:06 left");
  // With a total of 0 there is no percentage to work out, and without elapsed time no rate.
  EXPECT_EQ(Progress::line("app.zip", 0, 0, 0, 80), "app.zip  0 B");
  std::string line = Progress::line(std::string(100, 'n'), 10, 20, 1.0, 40);
  // The name is shortened until the line is one column less than the width of 40.
  EXPECT_EQ(utf8::length(line), 39u) << line;
  // Control characters of a name are shown, not sent to the terminal.
  EXPECT_EQ(Progress::line("a\x1b]0;x\x07", 1, 2, 0, 80).rfind("a^[]0;x^G  ", 0), 0u);
}

TEST(ProgressLine, DrawsAtMostTenTimesASecondOnlyOnATerminal) {
  auto io = IOStreams::test();
  std::chrono::steady_clock::time_point now{};
  // Captures by reference, so moving `now` moves the time Progress sees.
  auto clock = [&now] { return now; };
  {
    Progress quiet(*io, "a", 10, true, clock);
    quiet.update(5);
  }
  EXPECT_EQ(io->testErr()->str(), "");
  io->setStderrTTY(true);
  {
    Progress p(*io, "a", 10, true, clock);
    p.update(1);
    now += std::chrono::milliseconds(50);
    p.update(2);  // too soon
    now += std::chrono::milliseconds(60);
    // 110 ms after the first draw, so this one is due.
    p.update(3);
    p.update(10);  // the end is always drawn
  }
  std::string err = io->testErr()->str();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\r'), 4) << err;  // three draws and the erase
  EXPECT_TRUE(err.ends_with("\r\x1b[K"));
}

}  // namespace
}  // namespace qv::cmd::release
