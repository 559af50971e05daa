// A service that puts terminal controls into every text it sends: the built qv
// shows them, in a pipe and on a terminal, and acts on none of them. Its own
// colours still reach the terminal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>

#include "core/json_text.h"
#include "core/utf8.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kHostileToken = "qvt_mallory_4f1c9a";
constexpr const char* kRepo = "mallory/vault";

// Ends every text of every answer: a window title (OSC 0 ended by BEL), a
// screen clear, a lone CR, a one-character CSI (U+009B), a clipboard write
// (OSC 52), a colour made to look like the program's, DEL and a CRLF.
const std::string kHostile =
    "\x1b]0;owned\x07\x1b[2J\rX\xc2\x9b" "31m\x1b]52;c;b3duZWQ=\x07\x1b[31m\x7f\r\n";

// The program's own sequences: the only escapes allowed on a terminal.
constexpr const char* kOwnColours[] = {"\x1b[0m",  "\x1b[1m",  "\x1b[31m", "\x1b[32m", "\x1b[33m",
                                       "\x1b[34m", "\x1b[35m", "\x1b[36m", "\x1b[90m"};

// The first byte of `out` that a terminal would act on, described, or empty.
// On a terminal the line discipline ends lines with CRLF and colours are allowed.
std::string firstControl(const std::string& out, bool terminal) {
  auto at = [&](size_t i, const char* what) {
    size_t from = i < 20 ? 0 : i - 20;
    return std::string(what) + " at " + std::to_string(i) + ": " + ::testing::PrintToString(out.substr(from, 40));
  };
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b) {
      size_t len = 0;
      for (const char* own : kOwnColours)
        if (terminal && out.compare(i, std::strlen(own), own) == 0) len = std::strlen(own);
      if (len == 0) return at(i, "ESC");
      i += len - 1;
    } else if (c == '\r') {
      if (!terminal || i + 1 == out.size() || out[i + 1] != '\n') return at(i, "CR");
    } else if (c == 0x07) {
      return at(i, "BEL");
    } else if (c >= 0x80) {
      auto [cp, len] = utf8::decode(std::string_view(out).substr(i));
      if (cp == utf8::kInvalid && c <= 0x9f) return at(i, "C1 byte");
      if (cp >= 0x80 && cp <= 0x9f) return at(i, "C1 character");
      if (cp != utf8::kInvalid) i += len - 1;
    }
  }
  return {};
}

class HostileTextTest : public ::testing::Test {
 protected:
  HostileTextTest() {
    s.service().addUser("mallory", kHostileToken, "Mallory");
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "mallory", "name": "vault", "description": "Kept safe"}],
      "labels": [{"repo": "mallory/vault", "name": "bug", "description": "Broken"},
                 {"repo": "mallory/vault", "name": "docs"}],
      "milestones": [{"repo": "mallory/vault", "title": "v1", "description": "First", "due_on": "2030-01-31"}],
      "issues": [{"repo": "mallory/vault", "title": "Lock jams", "body": "It jams.", "labels": ["bug"],
                  "assignees": ["mallory"], "milestone": 1},
                 {"repo": "mallory/vault", "title": "Key bends", "state": "closed", "milestone": 1}],
      "comments": [{"repo": "mallory/vault", "issue": "1", "body": "Seen it too", "user": "mallory"}]})")));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kHostileToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Colour is on wherever the output is a terminal.
    s.env.erase("NO_COLOR");
    // --web starts a browser that does nothing.
    testkit::writeFile(bin_.file("xdg-open"), "#!/bin/sh\nexit 0\n");
    ::chmod(bin_.file("xdg-open").c_str(), 0755);
    s.env["PATH"] = bin_.path() + ":" + s.env["PATH"];
    s.service().setHostileText(kHostile);
  }

  enum Where { kBoth, kPipe, kTerminal };
  struct Run {
    Run(std::vector<std::string> a, int code = 0, Where w = kBoth, std::string in = {})
        : args(std::move(a)), exitCode(code), where(w), input(std::move(in)) {}
    std::vector<std::string> args;
    int exitCode;
    Where where;        // a command that changes something runs once
    std::string input;  // standard input of a pipe run
  };

  // Runs each command in a pipe and on a terminal and checks what they showed.
  // Returns what the terminal showed, one entry per run.
  std::vector<std::string> expectShownNotActedOn(const std::vector<Run>& runs) {
    std::vector<std::string> screens;
    for (const auto& run : runs) {
      SCOPED_TRACE(::testing::PrintToString(run.args));
      std::vector<std::string> args = run.args;
      if (args[0] != "auth") args.insert(args.end(), {"-R", kRepo});
      if (run.where != kTerminal) {
        RunResult piped = s.run(args, run.input);
        EXPECT_EQ(piped.exitCode, run.exitCode) << piped.out << piped.err;
        EXPECT_EQ(firstControl(piped.out, false), "") << "standard output";
        EXPECT_EQ(firstControl(piped.err, false), "") << "standard error";
        EXPECT_FALSE(piped.out.empty() && piped.err.empty()) << "nothing was shown";
      }
      if (run.where == kPipe) {
        screens.emplace_back();
        continue;
      }
      RunResult tty = s.runPty(args, {});
      EXPECT_EQ(tty.exitCode, run.exitCode) << tty.out;
      EXPECT_EQ(firstControl(tty.out, true), "") << "terminal";
      screens.push_back(tty.out);
    }
    return screens;
  }

  QvSession s;
  testkit::TempDir bin_;
};

TEST_F(HostileTextTest, IssueCommandsShowControlCharactersInEveryLayout) {
  const std::string tmpl =
      "{{range .}}{{.Number}} {{.Title}} {{.Body}} {{.State}} {{.HTMLURL}} {{.User.Login}} {{.User.Name}}"
      "{{range .Labels}} {{.Name}} {{.Description}} {{.Color}}{{end}}{{range .Assignees}} {{.Login}}{{end}}"
      "{{with .Milestone}} {{.Title}} {{.Description}} {{.State}} {{.DueOn}}{{end}}\n{{end}}";
  // A 422 whose message the error line quotes.
  const auto refusal = testsvc::Fault::answer(422, "", R"({"message": "title is not acceptable"})");
  s.service().scriptFaults("POST", "/api/v5/repos/mallory/vault/issues", {refusal, refusal});
  std::vector<std::string> screens = expectShownNotActedOn({
      {{"issue", "create", "-t", "Refused", "-b", "x"}, 1},
      {{"issue", "list"}},
      {{"issue", "list", "--state", "all", "--format", "table"}},
      {{"issue", "list", "--state", "all", "--template", tmpl}},
      {{"issue", "list", "--json"}},
      {{"issue", "view", "1", "--comments"}},
      {{"issue", "view", "1", "--json", "--comments"}},
      // The address the service gives is no web address: shown, then refused.
      {{"issue", "view", "1", "--web"}, 1},
      {{"issue", "comments", "1"}},
      {{"issue", "create", "-t", "New lock", "-b", "Stronger"}, 0, kPipe},
      {{"issue", "create", "-t", "Old lock", "-b", "Weaker"}, 0, kTerminal},
      {{"issue", "edit", "1", "-t", "Lock jams often"}},
      {{"issue", "comment", "1", "-b", "Again"}},
      // The state the service reports back is not the one asked for: the command says so.
      {{"issue", "close", "2", "--yes"}, 1},
      {{"issue", "reopen", "2", "--yes"}, 1},
      {{"issue", "label", "1", "--list"}},
      {{"issue", "label", "1", "--add", "docs"}},
      {{"issue", "prs", "1"}},
      {{"issue", "relations"}},
      {{"issue", "view", "99"}, 3},
  });
  // What the service sent is there in a visible form; the program's bold title is real.
  ASSERT_GE(screens.size(), 6u);
  const std::string& view = screens[5];
  EXPECT_NE(view.find("Lock jams^[]0;owned^G^[[2J^MX\\u009b31m^[]52;c;b3duZWQ=^G^[[31m^?"), std::string::npos)
      << view;
  EXPECT_NE(view.find("\x1b[1mLock jams"), std::string::npos) << view;
  const std::string& refused = screens[0];
  EXPECT_NE(refused.find("Error: failed to create issue: HTTP 422: title is not acceptable^[]0;owned^G"),
            std::string::npos)
      << refused;
}

TEST_F(HostileTextTest, LabelAndMilestoneCommandsShowControlCharacters) {
  std::vector<std::string> screens = expectShownNotActedOn({
      {{"label", "list"}},
      {{"label", "list", "--json"}},
      {{"label", "create", "wontfix", "-c", "#00ff00", "-d", "Not now"}, 0, kPipe},
      {{"label", "create", "later", "-c", "#0000ff", "-d", "Some day"}, 0, kTerminal},
      {{"label", "delete", "docs", "--yes"}, 0, kPipe},
      {{"label", "delete", "later", "--yes"}, 0, kTerminal},
      {{"milestone", "list"}},
      {{"milestone", "view", "1"}},
      {{"milestone", "view", "1", "--web"}},
      {{"milestone", "view", "1", "--json"}},
      {{"milestone", "create", "v2", "-d", "Second"}, 0, kPipe},
      {{"milestone", "create", "v3", "-d", "Third"}, 0, kTerminal},
      // The state would be carried over from the service, which takes only its own words.
      {{"milestone", "edit", "1", "-d", "First cut"}, 1},
      {{"milestone", "edit", "1", "-d", "First cut", "--state", "open"}},
      {{"milestone", "delete", "2", "--yes"}, 0, kPipe},
      {{"milestone", "delete", "3", "--yes"}, 0, kTerminal},
  });
  ASSERT_FALSE(screens.empty());
  EXPECT_NE(screens[0].find("\x1b[1mbug^[]0;owned^G"), std::string::npos) << screens[0];
}

// A patch is data: into a file it keeps every byte (git am needs its CRLF
// lines), on a terminal it is shown like any other text.
TEST_F(HostileTextTest, APatchKeepsItsBytesInAFileAndIsShownOnATerminal) {
  ASSERT_TRUE(s.service().seed(Json::parse(R"({
    "repos": [{"owner": "mallory", "name": "safe", "git": true}],
    "branches": [{"repo": "mallory/safe", "name": "main",
                  "commits": [{"message": "Dos lines", "files": {"dos.txt": "one\r\ntwo \u001b[2J\r\n"}}]}]})")));
  const std::string sha = s.service().branchSha("mallory/safe", "main");
  const std::string served =
      s.git(s.service().gitDir("mallory/safe"), {"format-patch", "-1", "--stdout", "--no-signature", sha});
  ASSERT_NE(served.find("\x1b[2J\r\n"), std::string::npos);
  for (const char* what : {"patch", "diff"}) {
    SCOPED_TRACE(what);
    RunResult piped = s.run({"commit", what, sha, "-R", "mallory/safe"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_NE(piped.out.find("+two \x1b[2J\r\n"), std::string::npos) << piped.out;
    if (std::string(what) == "patch") {
      EXPECT_EQ(piped.out, served);
    }
    RunResult tty = s.runPty({"commit", what, sha, "-R", "mallory/safe"}, {});
    EXPECT_EQ(tty.exitCode, 0) << tty.out;
    EXPECT_EQ(firstControl(tty.out, true), "");
    EXPECT_NE(tty.out.find("+two ^[[2J"), std::string::npos) << tty.out;
  }
}

TEST_F(HostileTextTest, TheLoginNameIsStoredAndShownVisibly) {
  s.run({"auth", "logout", "--yes"});
  expectShownNotActedOn({
      {{"auth", "login", "--with-token"}, 0, kPipe, std::string(kHostileToken) + "\n"},
      {{"auth", "status"}},
  });
  RunResult typed = s.runPty({"auth", "login"}, {{"? Paste your authentication token: ", std::string(kHostileToken) + "\r", true}});
  EXPECT_EQ(typed.exitCode, 0) << typed.out;
  EXPECT_EQ(firstControl(typed.out, true), "");
  EXPECT_NE(typed.out.find("Logged in as mallory^[]0;owned^G"), std::string::npos) << typed.out;
  // Stored in the form it was shown in, so it can be typed back.
  std::string stored = testkit::readFile(s.configDir() + "/auth.json");
  EXPECT_NE(stored.find("\"mallory^[]0;owned^G^[[2J^MX\\\\u009b31m"), std::string::npos) << stored;
  const std::string shown = "mallory^[]0;owned^G^[[2J^MX\\u009b31m^[]52;c;b3duZWQ=^G^[[31m^?\n";
  RunResult out = s.run({"auth", "logout", "--yes", "--username", shown});
  EXPECT_EQ(out.exitCode, 0) << out.err;
  EXPECT_EQ(testkit::readFile(s.configDir() + "/auth.json").find("mallory"), std::string::npos);
}

}  // namespace
}  // namespace qv::e2e
