/*
 * Checks how a command's results are laid out: the JSON text itself, the flags that choose a
 * layout, and the rules that settle which one applies. The flag tests first compare
 * addListOutputFlags with the separate helpers it has to match, then feed ListOutputFlags values
 * to resolveListOutput. That call yields either a layout with normalized format names or a usage
 * error, so the accepted and the refused combinations are kept in two tables.
 */
#include "cmdutil/output_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "term/iostreams.h"

namespace qv::cmdutil {
namespace {

TEST(WriteJSON, IndentedHtmlSafeWithOneNewline) {
  auto io = IOStreams::test();
  ASSERT_TRUE(writeJSON(io->out(), Json::parse(R"({"b": "<a&b>", "a": [1]})")));
  EXPECT_EQ(io->testOut()->str(), "{\n  \"b\": \"\\u003ca\\u0026b\\u003e\",\n  \"a\": [\n    1\n  ]\n}\n");
}

// A full disk must fail the command even though standard output is buffered.
TEST(WriteJSON, FailedWriteIsAnError) {
  // This Linux device opens normally but fails every write with ENOSPC, which acts out a full
  // disk.
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  {
    FdOutStream out(fd, /*buffered=*/true);
    // Text this short could just sit in the buffer, so writeJSON has to push it out before it
    // returns; otherwise the failure would show only after success had been reported.
    Status st = writeJSON(out, Json{{"a", 1}});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "failed to encode JSON output: No space left on device");
    EXPECT_EQ(exitCode(&st.error()), 1);
  }
  ::close(fd);
}


ListOutputFlags listFlags(bool json, std::string format, std::string timeFormat, std::string templateText,
                          std::string jq = "") {
  // The texts are taken as given, without trimming, so a case can pass blanks as a user might type
  // them.
  ListOutputFlags f;
  f.data.json = json;
  f.data.templateText = std::move(templateText);
  f.data.jq = std::move(jq);
  f.format = std::move(format);
  f.timeFormat = std::move(timeFormat);
  return f;
}

TEST(ListOutputFlags, OneCallDeclaresWhatTheHelpersDeclare) {
  ListOutputFlags one;
  cli::Command shared("list", "List");
  addListOutputFlags(shared, &one);
  ListOutputFlags separately;
  cli::Command separate("list", "List");
  addJSONOutputFlags(separate, &separately.data);
  addFormatFlag(separate, &separately.format);
  addTimeFormatFlag(separate, &separately.timeFormat);
  // Comparing whole help texts also covers layout and wording; the loop below then checks
  // properties that help might not show.
  EXPECT_EQ(cli::helpText(shared), cli::helpText(separate));

  const auto flags = shared.flags().sorted();
  ASSERT_EQ(flags.size(), 5u);
  for (const cli::Flag* f : flags) {
    const cli::Flag* g = separate.flags().lookup(f->name());
    ASSERT_NE(g, nullptr) << f->name();
    EXPECT_EQ(f->typeName(), g->typeName());
    EXPECT_EQ(f->shorthand(), 0) << f->name();
    EXPECT_EQ(f->defaultText(), g->defaultText());
    EXPECT_EQ(f->usage(), g->usage());
    // enumValues returns null for a flag without a fixed set, so null is read as an empty list to
    // keep the comparison from dereferencing it.
    EXPECT_EQ(f->enumValues() ? *f->enumValues() : std::vector<std::string>{},
              g->enumValues() ? *g->enumValues() : std::vector<std::string>{})
        << f->name();
  }

  // Parsing shows that the shared call tied each flag to its own field, which equal help texts
  // alone would not prove.
  auto rest = cli::parseFlags(
      shared, {"--json", "--format", "table", "--time-format", "relative", "--template", "t", "--jq", ".[]"});
  ASSERT_TRUE(rest) << rest.error().message();
  EXPECT_TRUE(one.data.json);
  EXPECT_EQ(one.format, "table");
  EXPECT_EQ(one.timeFormat, "relative");
  EXPECT_EQ(one.data.templateText, "t");
  EXPECT_EQ(one.data.jq, ".[]");
}

TEST(ListOutputFlags, ResolvesLayoutAndTimeFormat) {
  struct Case {
    ListOutputFlags flags;
    ListLayout layout;
    const char* format;
    const char* timeFormat;
  };
  // An unset format becomes simple and an unset time format absolute. The format is trimmed, so "
  // table " resolves to table. Asking for --jq alone is enough to select JSON. A template of one
  // blank still counts as given and selects the template layout.
  const std::vector<Case> cases = {
      {{}, ListLayout::Simple, "simple", "absolute"},
      {listFlags(false, " table ", "relative", ""), ListLayout::Table, "table", "relative"},
      {listFlags(false, "json", "", ""), ListLayout::Json, "json", "absolute"},
      {listFlags(true, "", "", ""), ListLayout::Json, "json", "absolute"},
      {listFlags(true, "json", "", ""), ListLayout::Json, "json", "absolute"},
      {listFlags(false, "", "", "", ".[]"), ListLayout::Json, "json", "absolute"},
      {listFlags(true, "json", "", "", ".[]"), ListLayout::Json, "json", "absolute"},
      {listFlags(false, "", "", "{{.}}"), ListLayout::Template, "simple", "absolute"},
      {listFlags(false, "", "relative", " "), ListLayout::Template, "simple", "relative"},
  };
  for (const Case& c : cases) {
    auto out = resolveListOutput(c.flags);
    ASSERT_TRUE(out) << c.flags.format << "|" << c.flags.data.templateText << ": " << out.error().message();
    EXPECT_EQ(out->layout, c.layout) << c.flags.format << "|" << c.flags.data.templateText;
    EXPECT_EQ(out->format, c.format) << c.flags.format << "|" << c.flags.data.templateText;
    EXPECT_EQ(out->timeFormat, c.timeFormat);
    // Unlike the format, the template is passed on untouched, blanks included.
    EXPECT_EQ(out->templateText, c.flags.data.templateText);
  }
}

// The first failing check decides the message, and every failure is a usage error.
TEST(ListOutputFlags, ConflictsInTheirOrder) {
  // Early rows break several rules at once to pin the order. The first has a bad format, a bad
  // time format and a clash with --json, and only the format is reported; the second mends the
  // format and the time format is reported instead. An empty format means the flag was not given,
  // so it does not clash with --json, but a blank one does.
  const std::vector<std::pair<ListOutputFlags, std::string>> cases = {
      {listFlags(true, "TABLE", "soon", "x"), "invalid format \"TABLE\": expected json, simple, or table"},
      {listFlags(true, "table", "soon", "x"), "invalid time format \"soon\": expected absolute or relative"},
      {listFlags(true, "table", "", "x"), "--json cannot be combined with --format unless --format json"},
      {listFlags(true, " ", "", ""), "--json cannot be combined with --format unless --format json"},  // blank reads as simple
      {listFlags(true, "json", "", "x"), "--json cannot be combined with --template"},
      {listFlags(true, "", "", "x"), "--json cannot be combined with --template"},
      {listFlags(false, "json", "", "x"), "--template cannot be combined with --format"},
      {listFlags(false, "simple", "", " "), "--template cannot be combined with --format"},
      {listFlags(false, "", "", "x", "."), "--jq cannot be combined with --template"},
      {listFlags(false, "table", "", "", "."), "--jq cannot be combined with --format unless --format json"},
  };
  for (const auto& [flags, message] : cases) {
    auto out = resolveListOutput(flags);
    ASSERT_FALSE(out) << message;
    EXPECT_EQ(out.error().message(), message);
    EXPECT_EQ(exitCode(&out.error()), 2) << message;
  }
}

}  // namespace
}  // namespace qv::cmdutil
