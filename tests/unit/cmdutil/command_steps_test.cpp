/*
 * Exercises the small steps that commands share before and around their real work: choosing and
 * splitting a repository name, building a web address, asking for confirmation, colouring text and
 * opening a browser. Each step is called directly with in-memory streams or stub callbacks. The
 * checks pin the exact messages, and for repository errors also exit code 2, which marks wrong
 * usage.
 */
#include "cmdutil/repo_target.h"
#include "cmdutil/confirm.h"
#include "cmdutil/links.h"

#include <gtest/gtest.h>

#include "term/browser.h"
#include "term/color.h"
#include "term/iostreams.h"
#include "term/terminal_text.h"
#include "testkit/testkit.h"

namespace qv::cmdutil {
namespace {

TEST(ResolveRepo, FlagWinsAndFailuresAreUsageErrors) {
  auto fail = [](const char* msg) {
    return [msg]() -> Result<std::string> { return Error::make(msg); };
  };
  // A given value comes back unchanged without a format check; splitting and validating belong to
  // parseRepo. The failing callback shows that the lookup does not matter then.
  EXPECT_EQ(*resolveRepo("not a ref", fail("x")), "not a ref");
  auto outside = resolveRepo("", fail("not in a git repository"));
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().message(), "not in a git repository");
  EXPECT_EQ(exitCode(&outside.error()), 2);
  // Only the "not in a git repository" text passes through. Other lookup failures, and a lookup
  // that succeeds with an empty string, get the general message.
  auto noRemote = resolveRepo("", fail("no remotes"));
  EXPECT_EQ(noRemote.error().message(), "no repository specified and could not determine current repository");
  auto empty = resolveRepo("", []() -> Result<std::string> { return std::string(); });
  EXPECT_EQ(empty.error().message(), "no repository specified and could not determine current repository");
  EXPECT_EQ(resolveRepo("", nullptr).error().message(), "no repository specified. Use -R owner/repo");
  EXPECT_EQ(*resolveRepo("", []() -> Result<std::string> { return std::string("o/r"); }), "o/r");
}

TEST(ParseRepo, SplitsOrExplains) {
  auto ok = parseRepo("owner/name.git");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->owner, "owner");
  EXPECT_EQ(ok->name, "name");
  auto bad = parseRepo("a/b/c");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "invalid repository format: a/b/c");
  EXPECT_EQ(exitCode(&bad.error()), 2);
  EXPECT_EQ(parseRepo("").error().message(), "no repository specified. Use -R owner/repo");
}

TEST(ResolvePRURL, PrefersServiceAddress) {
  // The address from the service is returned untouched, spaces included, but one that is only
  // blanks counts as absent and the address is built from host, owner, name and number. A zero
  // number or an empty owner gives an empty string instead of a broken link.
  EXPECT_EQ(resolvePRURL(" https://x/y ", "quarvel.com", "o", "r", 7), " https://x/y ");
  EXPECT_EQ(resolvePRURL("   ", "quarvel.com", "o", "r", 7), "https://quarvel.com/o/r/merge_requests/7");
  EXPECT_EQ(resolvePRURL("", "code.example.org", "o", "r", 7), "https://code.example.org/o/r/merge_requests/7");
  EXPECT_EQ(resolvePRURL("", "quarvel.com", "o", "r", 0), "");
  EXPECT_EQ(resolvePRURL("", "quarvel.com", "", "r", 3), "");
}

TEST(ConfirmOrAbort, ComparesTrimmedAnswerExactly) {
  struct Case {
    std::string input;
    bool confirmed;
    std::string err;
  };
  // An empty line is an answer and therefore a mismatch. Input that ends with nothing but blanks
  // and no newline is treated as if nobody was there to answer, so it gets the non-interactive
  // message.
  const Case cases[] = {
      {"  42 \n", true, ""},
      {"42", true, ""},  // no newline before end of input still counts
      {"43\n", false, "confirmation did not match expected value"},
      {"\n", false, "confirmation did not match expected value"},
      {"", false, "confirmation required in non-interactive mode; rerun with --yes"},
      {"  ", false, "confirmation required in non-interactive mode; rerun with --yes"},
  };
  for (const auto& c : cases) {
    auto io = IOStreams::test(c.input);
    // Both settings are needed to reach the prompt; without a terminal the call refuses before
    // asking.
    io->setStdinTTY(true);
    io->setPromptDisabled(false);
    Status st = confirmOrAbort(io.get(), false, "42", "Type 42: ");
    EXPECT_EQ(st.ok(), c.confirmed) << c.input;
    if (!st.ok()) {
      EXPECT_EQ(st.error().message(), c.err) << c.input;
    }
    // The prompt goes to standard error, so it does not mix with the command's output.
    EXPECT_EQ(io->testErr()->str(), "Type 42: ");
  }
  auto caseDiffers = IOStreams::test("Host\n");
  caseDiffers->setStdinTTY(true);
  caseDiffers->setPromptDisabled(false);
  EXPECT_FALSE(confirmOrAbort(caseDiffers.get(), false, "host", "").ok());
}

TEST(ConfirmOrAbort, YesSkipsAndNoTerminalRefuses) {
  auto io = IOStreams::test("42\n");
  // With yes set, nothing is printed or compared.
  EXPECT_TRUE(confirmOrAbort(io.get(), true, "42", "p").ok());
  EXPECT_EQ(io->testErr()->str(), "");
  Status st = confirmOrAbort(io.get(), false, "42", "p");
  EXPECT_EQ(st.error().message(), "confirmation required in non-interactive mode; rerun with --yes");
  // The stream still has no terminal here, so this message shows that an empty target is checked
  // before the terminal is.
  EXPECT_EQ(confirmOrAbort(io.get(), false, "", "p").error().message(), "missing confirmation target");
  io->setStdinTTY(true);
  // While this variable is set, a terminal on standard input is not enough to allow prompting.
  testkit::ScopedEnv env("QV_TEST_DISABLE_PROMPT", "1");
  EXPECT_FALSE(io->canPrompt());
}

TEST(ColorScheme, WrapsOnlyWhenEnabled) {
  // The constructor argument turns colour off, so false means coloured. terminalText is applied
  // before comparing with the escape sequences the terminal receives.
  EXPECT_EQ(terminalText(ColorScheme(false).green("open")), "\x1b[32mopen\x1b[0m");
  EXPECT_EQ(ColorScheme(true).green("open"), "open");
  EXPECT_EQ(terminalText(ColorScheme(false).successIcon()), "\x1b[32m\xE2\x9C\x93\x1b[0m");
  EXPECT_EQ(ColorScheme(true).warningIcon(), "!");
  // Enabling colour is not enough: standard output must be a terminal as well.
  auto io = IOStreams::test();
  io->setColorEnabled(true);
  EXPECT_FALSE(io->colorScheme().enabled()) << "piped output gets no colour";
  io->setStdoutTTY(true);
  EXPECT_TRUE(io->colorScheme().enabled());
}

TEST(Browser, RefusesNonWebAddresses) {
  // Besides other schemes, this refuses web addresses without a host and a word that a browser
  // would read as an option. The refusal does not depend on a browser being configured.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-x", "https://", "http:///x", "ftp://h/x"}) {
    Status st = openInBrowser(url);
    ASSERT_FALSE(st.ok()) << url;
    EXPECT_EQ(st.error().message(), "refusing to open non-web address");
  }
}

}  // namespace
}  // namespace qv::cmdutil
