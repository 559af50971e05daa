/*
 * Runs `repo clone` and `repo fork` through a command runner whose git and HTTP sides are stubs,
 * then compares printed text, exit codes and the git argument lists. Clone turns its argument into
 * an address and starts git without any request. Fork posts to the service first and clones the
 * repository named in the answer. A git stub is keyed by the arguments joined with blanks and has
 * to be set before the run.
 */
#include <gtest/gtest.h>

#include "repo_fixtures.h"

namespace qv {
namespace {

using repotest::gitCalls;
using repotest::repoJson;
using testkit::CmdRunner;

using Args = std::vector<std::string>;

// Flags meant for git go before "--", the address and the directory after it, so neither can be
// read as an option. The upper-case "SSH" case yields the https address: the value is matched by
// exact case, and another spelling is no error.
TEST(RepoClone, GitArgumentsInOrder) {
  struct Case {
    Args args;
    // Null leaves the variable unset, which gives https unless the flag says otherwise.
    const char* protocolEnv;
    Args git;
  };
  const Case cases[] = {
      {{"o/r"}, nullptr, {"clone", "--", "https://quarvel.com/o/r.git"}},
      {{"o/r", "dir", "--depth", "1", "--branch", "dev", "--recursive"},
       "ssh",
       {"clone", "--depth", "1", "--branch", "dev", "--recursive", "--", "git@quarvel.com:o/r.git", "dir"}},
      {{"o/r", "-p", "ssh"}, nullptr, {"clone", "--", "git@quarvel.com:o/r.git"}},
      {{"o/r", "-p", "SSH"}, nullptr, {"clone", "--", "https://quarvel.com/o/r.git"}},
      // A full address goes to git unchanged whatever the protocol; a
      // directory beginning with "-" stays a directory.
      {{"https://other.example/x/y.git", "-p", "ssh"}, nullptr, {"clone", "--", "https://other.example/x/y.git"}},
      {{"git@other.example:x/y.git", "--", "-dir"}, nullptr, {"clone", "--", "git@other.example:x/y.git", "-dir"}},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    if (c.protocolEnv) r.env.set("QV_GIT_PROTOCOL", c.protocolEnv);
    std::string cmd;
    // Builds the key under which the stub is found.
    for (const auto& a : c.git) cmd += (cmd.empty() ? "" : " ") + a;
    r.git->stub(cmd, "");
    Args args{"repo", "clone"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    ASSERT_EQ(res.exitCode, 0) << res.err;
    // The message repeats the argument as typed, whether short name or full address.
    EXPECT_EQ(res.out, "✓ Cloned repository " + c.args[0] + "\n");
    // Compares the list as well, because the joined text cannot tell one argument holding a blank
    // from two arguments.
    EXPECT_EQ(gitCalls(r), std::vector<Args>{c.git});
    EXPECT_TRUE(r.http->requests().empty());  // no API access at all
  }
}

// The host variable replaces the default host in addresses built from owner/name, here together
// with the ssh form.
TEST(RepoClone, AddressesUseTheHostTheCommandsWorkAgainst) {
  CmdRunner r;
  r.env.set("QV_HOST", "code.example.org");
  r.env.set("QV_GIT_PROTOCOL", "ssh");
  r.git->stub("clone -- git@code.example.org:o/r.git", "");
  auto res = r.run({"repo", "clone", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(gitCalls(r)[0].back(), "git@code.example.org:o/r.git");
}

// Usage errors exit with 2 and leave git alone; a clone that git itself fails exits with 1 and
// carries git's error text.
TEST(RepoClone, Refusals) {
  struct Case {
    Args args;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {{}, "requires at least 1 arg(s), only received 0", 2},
      {{"a/b/c"}, "invalid repository format: a/b/c", 2},
      {{"o/r", "--depth", "-1"}, "--depth must be greater than 0", 2},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    Args args{"repo", "clone"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, c.code);
    EXPECT_TRUE(r.git->calls().empty());
  }
  CmdRunner r;
  // The third argument is the failure the stub reports, and its text ends the message.
  r.git->stub("clone -- https://quarvel.com/o/r.git", "", "exit status 128");
  auto failed = r.run({"repo", "clone", "o/r"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "Error: failed to clone repository: exit status 128\n");
}

// git's messages, "remote:" lines from the service among them, reach the user
// through the terminal filter; on a terminal git draws its progress too.
TEST(RepoClone, ShowsGitsMessagesFilteredAndItsProgressOnATerminal) {
  // The literal is split after \x07 because the C of "Counting" is a hex digit and would be read
  // into the escape.
  const std::string said = "remote: \x1b]0;owned\x07" "Counting:  50%\rCounting: 100%\n";
  struct Case {
    bool terminal;
    // On a terminal the carriage return passes, since git redraws its progress line with it.
    // Elsewhere it is shown as ^M. The escape and bell are shown in both cases.
    std::string command, err;
  } cases[] = {
      {false, "clone -- https://quarvel.com/o/r.git", "remote: ^[]0;owned^GCounting:  50%^MCounting: 100%\n"},
      {true, "clone --progress -- https://quarvel.com/o/r.git", "remote: ^[]0;owned^GCounting:  50%\rCounting: 100%\n"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.io->setStderrTTY(c.terminal);
    // Standard output carries an escape too, which proves that both of git's streams are filtered.
    r.git->stub(c.command, "out \x1b[2J\n", {}, said);
    auto res = r.run({"repo", "clone", "o/r"});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(r.git->commands(), std::vector<std::string>{c.command});
    EXPECT_EQ(res.err, c.err) << c.terminal;
    EXPECT_EQ(res.out, "out ^[[2J\n✓ Cloned repository o/r\n") << c.terminal;
  }
}

TEST(RepoFork, ForksPrintsAndClonesOverTheConfiguredProtocol) {
  CmdRunner r;
  r.login();
  r.http->respondJson("POST", "/api/v5/repos/o/r/forks", 201, repoJson("me", "r"));
  // Git's output here is absent from the expected text below: fork reports the clone with its own
  // line.
  r.git->stub("clone -- https://quarvel.com/me/r.git", "Cloning into 'r'...\n");
  auto res = r.run({"repo", "fork", "o/r", "--clone"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Forked repository me/r\n  https://quarvel.com/me/r\n✓ Cloned fork to ./r\n");
  EXPECT_EQ(trace(r), Args{"POST /api/v5/repos/o/r/forks"});
  // The fork request carries no body; the path alone names the repository.
  EXPECT_EQ(r.http->requests()[0].body, "");

  // An address on another host forks the owner and name in it; the clone goes
  // to the host the commands use, over SSH when so configured.
  r.env.set("QV_GIT_PROTOCOL", "ssh");
  // The same runner serves a second run, so the later checks take the last git call instead of the
  // first.
  r.http->respondJson("POST", "/api/v5/repos/x/y/forks", 201, repoJson("me", "y"));
  r.git->stub("clone -- git@quarvel.com:me/y.git", "");
  auto other = r.run({"repo", "fork", "https://other.example/x/y.git", "-c"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(gitCalls(r).back(), (Args{"clone", "--", "git@quarvel.com:me/y.git"}));
}

// With --json the tick lines are left out, as the whole output must parse as one JSON value.
TEST(RepoFork, JsonIsTheNewRepository) {
  CmdRunner r;
  r.login();
  r.http->respondJson("POST", "/api/v5/repos/o/r/forks", 201, repoJson("me", "r"));
  auto res = r.run({"repo", "fork", "o/r", "--json"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(Json::parse(res.out)["full_name"], "me/r");
}

// The runner is signed in, so a refusal cannot come from a lack of credentials. The checks include
// --json with --clone, whose output would otherwise mix.
TEST(RepoFork, RefusalsBeforeAnyRequest) {
  struct Case {
    Args args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "repository is required. Usage: qv repo fork owner/repo"},
      {{"o/r", "--json", "--clone"}, "cannot use --json with --clone"},
      {{"just-a-name"}, "invalid repository: invalid repository format: just-a-name"},
  };
  for (const auto& c : cases) {
    CmdRunner r;
    r.login();
    Args args{"repo", "fork"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto res = r.run(args);
    EXPECT_EQ(res.err, "Error: " + c.err + "\n");
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(r.http->requests().empty());
  }
}

// The clone address is built from the full_name in the answer, so a value that is not exactly
// owner/name must stop the command before git runs. The fork has been requested by then, and the
// exit code is 1, not the 2 of a usage error.
TEST(RepoFork, ServiceFullNameMustBeOwnerSlashName) {
  for (const char* fullName : {"https://evil.example/me/r", "git@evil.example:me/r", "me/r/extra"}) {
    CmdRunner r;
    r.login();
    // The extra object overwrites the full_name that the fixture would otherwise build from owner
    // and name.
    r.http->respondJson("POST", "/api/v5/repos/o/r/forks", 201, repoJson("me", "r", {{"full_name", fullName}}));
    auto res = r.run({"repo", "fork", "o/r", "--clone"});
    EXPECT_EQ(res.exitCode, 1) << fullName;
    EXPECT_TRUE(res.err.starts_with("Error: failed to parse forked repository: ")) << res.err;
    EXPECT_TRUE(r.git->calls().empty()) << fullName;
  }
}

}  // namespace
}  // namespace qv
