/*
 * Covers how a configured browser command is split into words and which setting supplies it. The
 * fixture installs small shell scripts as browsers; each records its arguments in a file, and the
 * test waits for that file to learn what was launched. Configuration and environment point into a
 * temporary directory, so the user's own settings play no part.
 */
#include "term/browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cmdutil/factory.h"
#include "config/config.h"
#include "term/iostreams.h"
#include "testkit/testkit.h"

namespace qv {
namespace {

TEST(SplitCommandLine, WordsQuotesAndEscapes) {
  struct Case {
    const char* in;
    std::vector<std::string> want;
  };
  // Inside double quotes a backslash escapes a quote, but $c stays literal since nothing is
  // expanded. Adjacent pieces join, so x''y is one word, and a bare pair of quotes is an empty
  // word.
  const Case cases[] = {
      {"firefox", {"firefox"}},
      {"  firefox   --new-window ", {"firefox", "--new-window"}},
      {"'/opt/My Browser/run' -x", {"/opt/My Browser/run", "-x"}},
      {"\"a \\\"b\\\" $c\" d\\ e", {"a \"b\" $c", "d e"}},
      {"x''y \"\"", {"xy", ""}},
      {"echo; rm -rf /", {"echo;", "rm", "-rf", "/"}},  // no shell: just words
  };
  for (const Case& c : cases) {
    auto got = splitCommandLine(c.in);
    ASSERT_TRUE(got.ok()) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
  for (const char* bad : {"'open", "\"open", "trailing\\"}) EXPECT_FALSE(splitCommandLine(bad).ok()) << bad;
}

// Each fake browser writes the arguments it was given to <name>.out beside it.
class BrowserSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"qvb", "stored", "envb"}) {
      std::string path = dir.file(name);
      // The script writes to a temporary name and renames it, so once the .out file exists its
      // content is complete.
      testkit::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n");
      chmod(path.c_str(), 0755);
    }
    env.set("QV_CONFIG_DIR", dir.file("config").c_str());
    env.set("QV_HOST", nullptr);
  }

  // What the named fake browser received, waiting for it to finish.
  std::string received(const char* name) {
    std::string out = dir.file(name) + ".out";
    // Polls for at most 500 times 10 ms, about five seconds, then gives an empty string. The file
    // is removed afterwards so the next call cannot read an old answer.
    for (int i = 0; i < 500 && access(out.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = access(out.c_str(), F_OK) == 0 ? testkit::readFile(out) : std::string();
    unlink(out.c_str());
    return text;
  }

  testkit::TempDir dir;
  testkit::ScopedEnv env;
  std::unique_ptr<IOStreams> io = IOStreams::test();
};

TEST_F(BrowserSetting, QvBrowserThenStoredThenBrowserEnv) {
  auto cfg = config::newConfig();
  ASSERT_TRUE(cfg->set("", "browser", dir.file("stored")).ok());
  ASSERT_TRUE(cfg->write().ok());
  env.set("QV_BROWSER", (dir.file("qvb") + " --new-window").c_str());
  env.set("BROWSER", dir.file("envb").c_str());
  // One factory serves all three launches, so the environment and the stored setting have to be
  // read at each call. The stored value reaches it through the configuration on disk, which is why
  // each set is followed by write.
  Factory f = newFactory(*io);

  ASSERT_TRUE(f.browser("https://quarvel.com/o/r/issues/1").ok());
  EXPECT_EQ(received("qvb"), "--new-window\nhttps://quarvel.com/o/r/issues/1\n");

  env.set("QV_BROWSER", nullptr);
  ASSERT_TRUE(f.browser("https://quarvel.com/o/r/issues/2").ok());
  EXPECT_EQ(received("stored"), "https://quarvel.com/o/r/issues/2\n");

  // An empty stored value counts as unset and lets BROWSER take over.
  ASSERT_TRUE(cfg->set("", "browser", "").ok());
  ASSERT_TRUE(cfg->write().ok());
  ASSERT_TRUE(f.browser("https://quarvel.com/o/r/issues/3").ok());
  EXPECT_EQ(received("envb"), "https://quarvel.com/o/r/issues/3\n");
}

TEST_F(BrowserSetting, AMissingBrowserIsAnError) {
  env.set("QV_BROWSER", dir.file("absent").c_str());
  Status st = newFactory(*io).browser("https://quarvel.com/");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "exec: \"" + dir.file("absent") + "\": No such file or directory");
}

}  // namespace
}  // namespace qv
