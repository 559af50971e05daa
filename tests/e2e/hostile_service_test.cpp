// The built qv against a service that answers badly or with hostile intent:
// errors after a request arrived, connections cut, answers without end,
// listings without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

using testsvc::Fault;

// Runs the built program against a scripted test service that fails, hangs up or answers without
// end, and checks the exit code, the exact error text and what reached the service. Tests script
// faults for one method and path, run a command, then read the service's request log. That log has
// to be cleared between counted runs of the same test. The memory tests measure an ordinary
// request first and judge only the growth over it.
constexpr const char* kHostileServiceToken = "qvt_dana_90b1c3";
constexpr const char* kServiceIssues = "/api/v5/repos/dana/loom/issues";
constexpr const char* kComments = "/api/v5/repos/dana/loom/issues/1/comments";
// Dividing a KiB figure by this gives MiB, and a bound such as 100 * kMiB is 102400 KiB.
constexpr long kMiB = 1024;  // in the KiB of peak memory

// GoogleTest builds a new fixture for each test, so the seeding below runs again before every one
// of them.
class HostileServiceTest : public ::testing::Test {
 protected:
  HostileServiceTest() {
    s.service().addUser("dana", kHostileServiceToken, "Dana");
    s.service().addUser("erik", "qvt_erik_2f4d");
    // Later checks count from this data: the one issue must still be alone after the failed
    // creates, and the one comment becomes three after two more. EXPECT is used because the fatal
    // ASSERT macros cannot stand in a constructor.
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "dana", "name": "loom"}],
      "issues": [{"repo": "dana/loom", "title": "Shuttle jams"}],
      "comments": [{"repo": "dana/loom", "issue": "1", "body": "Seen it too", "user": "erik"}]})")));
    s.env["QV_TOKEN"] = kHostileServiceToken;
    // Freed memory held back by the address sanitizer would count as the
    // program's own; its quarantine is switched off to measure the program.
    std::string asan = s.env.count("ASAN_OPTIONS") ? s.env["ASAN_OPTIONS"] + ":" : "";
    // Goes after any options already in the environment, joined by the colon the sanitizer
    // expects, so those are kept.
    s.env["ASAN_OPTIONS"] = asan + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  }

  // Adds the repository to the arguments, so callers must leave out -R. Commands on another
  // repository, and `api`, go through s.run directly.
  RunResult run(std::vector<std::string> args, const Env& extra = {}) {
    args.insert(args.end(), {"-R", "dana/loom"});
    return s.run(args, {}, extra);
  }
  // Peak memory of an ordinary request, to measure what an answer adds to it:
  // a sanitizer build starts far above what the program itself needs.
  long ordinaryPeakKb(const std::vector<std::string>& args) {
    // Has to run before a fault is scripted for the same path, or the baseline would be that of a
    // failed request.
    RunResult r = s.runLarge(args, SIZE_MAX);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.peakRssKb;
  }
  // Counts what arrived at the service since the log was last cleared, so a resend shows up even
  // if the program prints nothing about it.
  size_t count(const char* method, const char* path) { return s.service().requests(method, path).size(); }

  QvSession s;
};

TEST_F(HostileServiceTest, ACreateTheServiceMayHaveActedOnIsSentOnce) {
  struct Case {
    const char* what;
    Fault fault;
    std::string err;
  } cases[] = {
      {"500", Fault::answer(500), "Error: failed to create issue: HTTP 500: Internal Server Error\n"},
      {"502", Fault::answer(502), "Error: failed to create issue: HTTP 502: Bad Gateway\n"},
      {"504", Fault::answer(504, "", "<html>timeout</html>"), "Error: failed to create issue: API error: 504 Gateway Timeout\n"},
      {"hang-up", Fault::hungUp(), "Error: failed to create issue: request failed: "},
      {"cut answer", Fault::dropped(), "Error: failed to create issue: failed to read response: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.service().clearRequests();
    // The 201 is there to expose a resend: a second POST would succeed, and the command would then
    // end with 0 instead of 1.
    s.service().scriptFaults("POST", kServiceIssues, {c.fault, Fault::answer(201)});
    // The assignee is looked up first, so the POST could ride on a reused connection.
    RunResult r = run({"issue", "create", "-t", "Only once", "-a", "erik"}, {{"QV_DEBUG", "1"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(count("GET", "/api/v5/users/erik"), 1u);
    EXPECT_EQ(count("POST", kServiceIssues), 1u);
    // Searched for rather than compared whole, because QV_DEBUG may add lines to standard error
    // and the last two cases stop before the reason the connection failed.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[api] retry: server error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[api] retry: waiting"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Nothing was created behind the user's back.
  RunResult list = run({"issue", "list", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // The one issue is the seeded one; five failed creates added none.
  EXPECT_EQ(Json::parse(list.out).size(), 1u);
}

TEST_F(HostileServiceTest, ACreateRefusedForNowIsSentAgain) {
  struct Case {
    Fault fault;
    std::string line;
  } cases[] = {
      {Fault::answer(503, "1"), "[api] retry: server error 503, waiting 1s before retry 2\n"},
      {Fault::answer(429, "1"), "[api] retry: rate limited, waiting 1s (Retry-After)\n"},
  };
  for (const auto& c : cases) {
    s.service().clearRequests();
    // Only one fault is scripted, so the second POST reaches the service's normal handling and
    // creates the comment.
    s.service().scriptFaults("POST", kComments, {c.fault});
    auto start = std::chrono::steady_clock::now();
    RunResult r = run({"issue", "comment", "1", "-b", "Still jams"}, {{"QV_DEBUG", "1"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Measured around the whole command, so it can only be longer than the one second asked for.
    // The steady clock keeps changes of the system time out of it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(count("POST", kComments), 2u);
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
  }
  RunResult view = run({"issue", "view", "1", "--json", "--comments"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  // One seeded comment plus one from each of the two cases: a retry that doubled a comment would
  // make it four or more.
  EXPECT_EQ(Json::parse(view.out)["comments"].size(), 3u);
}

// Every write, not only a create: the service may have acted on it, so it is
// sent once, and nothing that depends on its outcome follows.
TEST_F(HostileServiceTest, AWriteWhoseAnswerIsLostIsSentOnceAndEndsTheCommand) {
  ASSERT_TRUE(s.service().seed(Json::parse(R"({
    "repos": [{"owner": "dana", "name": "weft", "git": true}],
    "branches": [{"repo": "dana/weft", "name": "shuttle", "commits": [{"message": "Add shuttle", "files": {"s.txt": "s\n"}}]}],
    "pulls": [{"repo": "dana/weft", "title": "Shuttle", "head": "shuttle", "base": "main"}],
    "releases": [{"repo": "dana/weft", "tag": "v1"}, {"repo": "dana/weft", "tag": "v2"}]})")));
  // Makes the fault strike after the service has carried out the request, so the effect is real
  // although the answer reports an error or never comes.
  auto afterEffect = [](Fault f) {
    f.afterEffect = true;
    return f;
  };
  const char* merge = "/api/v5/repos/dana/weft/pulls/1/merge";
  const char* branch = "/api/v5/repos/dana/weft/branches/shuttle";
  struct Case {
    const char* what;
    Fault fault;
    std::string err;
  } merges[] = {
      {"502 after merging", afterEffect(Fault::answer(502)), "Error: failed to merge PR: HTTP 502: Bad Gateway\n"},
      {"hang-up after merging", afterEffect(Fault::hungUp()), "Error: failed to merge PR: request failed: "},
  };
  for (const auto& c : merges) {
    SCOPED_TRACE(c.what);
    s.service().clearRequests();
    s.service().scriptFaults("PUT", merge, {c.fault});
    RunResult r = s.run({"pr", "merge", "1", "-R", "dana/weft", "--yes", "--delete-branch"}, {}, {{"QV_DEBUG", "1"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[api] retry: waiting"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count("PUT", merge), 1u);
    // Deleting the branch depends on the merge, whose outcome the program cannot know here. No
    // DELETE may go out, and the branch must still point at a commit.
    EXPECT_EQ(count("DELETE", branch), 0u);
    EXPECT_NE(s.service().branchSha("dana/weft", "shuttle"), "");
  }

  Json v1 = s.json({"release", "view", "v1", "-R", "dana/weft", "--json"});
  // The service addresses a release by its id, not its tag, so the id is looked up first. That
  // lookup has to come before the log is cleared and the fault is set.
  const std::string deletion = "/api/v5/repos/dana/weft/releases/" + v1["id"].dump();
  s.service().clearRequests();
  s.service().scriptFaults("DELETE", deletion, {afterEffect(Fault::answer(502))});
  RunResult r = s.run({"release", "delete", "v1", "-R", "dana/weft", "--yes"}, {}, {{"QV_DEBUG", "1"}});
  EXPECT_EQ(r.exitCode, 1);
  // Compared whole although QV_DEBUG is on, so even one debug line about a retry would fail the
  // test.
  EXPECT_EQ(r.err, "Error: failed to delete release: HTTP 502: Bad Gateway\n");
  EXPECT_EQ(count("DELETE", deletion.c_str()), 1u);
  EXPECT_EQ(s.run({"release", "view", "v1", "-R", "dana/weft"}).exitCode, 3);  // it was deleted all the same
}

TEST_F(HostileServiceTest, AnswersTooLargeToHoldAreRefusedWithFlatMemory) {
  struct Case {
    const char* what;
    Fault fault;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // Announced: refused before reading.
      {"1 GiB announced", Fault::generated(uint64_t(1) << 30), {"issue", "list"},
       "Error: failed to list issues: failed to read response: response too large\n"},
      // Never announced, never ending: read up to the limit.
      {"endless", Fault::endlessBody(), {"issue", "list"},
       "Error: failed to list issues: failed to read response: response too large\n"},
      {"error message", [] {
         // Changes the status of an endless body to 500, so the limit is tested while an error
         // message is being read. The expected text then names the size and not the HTTP status.
         Fault f = Fault::endlessBody();
         f.status = 500;
         return f;
       }(), {"issue", "view", "1"}, "Error: failed to read response: response too large\n"},
  };
  // Serves as the baseline for all three cases, the `view` one included.
  const long ordinary = ordinaryPeakKb({"issue", "list", "-R", "dana/loom"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Also drops the baseline's own request, without which the total of one below could not hold.
    s.service().clearRequests();
    // The second argument picks the path to break: `list` reads the collection, `view` reads issue
    // 1 below it.
    std::string path = c.args[1] == "list" ? kServiceIssues : std::string(kServiceIssues) + "/1";
    s.service().scriptFaults("GET", path, {c.fault});
    c.args.insert(c.args.end(), {"-R", "dana/loom"});
    RunResult r = s.runLarge(c.args, SIZE_MAX);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(s.service().requests().size(), 1u) << "a refused answer is not asked for again";
    // An answer held in memory may take 64 MiB, a quarter of the 256 MiB used in the next test.
    // The bound leaves room above that but not for the 1 GiB body.
    EXPECT_LT(r.peakRssKb - ordinary, 100 * kMiB);
    std::printf("%s: peak memory %ld MiB, %ld MiB above an ordinary request\n", c.what, r.peakRssKb / kMiB,
                (r.peakRssKb - ordinary) / kMiB);
  }
}

TEST_F(HostileServiceTest, ApiCopiesAnAnswerOfAnySizeAsItArrives) {
  constexpr uint64_t kSize = uint64_t(256) << 20;  // four times what an answer held in memory may be
  const long ordinary = ordinaryPeakKb({"api", "user"});
  s.service().scriptFaults("GET", "/api/v5/big", {Fault::generated(kSize, true)});
  RunResult r = s.runLarge({"api", "big"}, 1 << 20);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The body as the service wrote it, and the newline it lacked.
  const std::string_view unit = R"({"id":1,"number":"1","title":"Entry 1","body":"Entry 1","state":"open"},)";
  // Hashed piece by piece, each call going on from the hash so far, so the test need not build the
  // 256 MiB body itself.
  uint64_t expected = fnv1a("[");
  // After the opening bracket 268,435,455 bytes are left: 3,728,270 whole units of 72 bytes and a
  // last piece cut to 15.
  for (uint64_t left = kSize - 1; left > 0;) {
    std::string_view piece = unit.substr(0, std::min<uint64_t>(left, unit.size()));
    expected = fnv1a(piece, expected);
    left -= piece.size();
  }
  EXPECT_EQ(r.outBytes, kSize + 1);
  EXPECT_EQ(r.outHash, fnv1a("\n", expected));
  EXPECT_TRUE(r.out.starts_with("[{\"id\":1,")) << r.out.substr(0, 100);
  // A sixteenth of the body's size, so the test passes only if the answer is passed on and not
  // collected first.
  EXPECT_LT(r.peakRssKb - ordinary, 16 * kMiB);
  std::printf("qv api: %llu MiB copied, peak memory %ld MiB, %ld MiB above an ordinary request\n",
              static_cast<unsigned long long>(kSize >> 20), r.peakRssKb / kMiB, (r.peakRssKb - ordinary) / kMiB);
}

TEST_F(HostileServiceTest, ListingsThatNeverEndStop) {
  // Every page full, numbered on: stopped at the page limit.
  s.service().scriptFaults("GET", kComments, {Fault::endlessPages("full")});
  RunResult r = run({"issue", "comments", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: failed to list comments: paging did not end after 1000 pages\n");
  // A thousand pages are accepted, and one more request goes out before the command gives up.
  EXPECT_EQ(count("GET", kComments), 1001u);

  // The same page over and over: stopped at the first repeat.
  s.service().clearFaults();
  // The endless pages answered all 1001 requests above and are not used up like a single fault, so
  // both they and the log are cleared before the next run.
  s.service().clearRequests();
  s.service().scriptFaults("GET", kComments, {Fault::endlessPages("same")});
  r = run({"issue", "view", "1", "--comments"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: failed to get comments: paging stopped: page 2 repeats the previous page\n");
  // The second page is enough to see the repeat; without that check the command would go on to the
  // page limit.
  EXPECT_EQ(count("GET", kComments), 2u);
}

TEST_F(HostileServiceTest, BadTokensAndLongRateLimitsEndAtOnce) {
  // A space inside, a line break that would start a header of its own, and a leading tab: each
  // must be refused before any request is sent.
  for (std::string token : {"qvt_dana 90b1c3", "qvt_dana_90b1c3\r\nX-Injected: 1", "\tqvt"}) {
    s.service().clearRequests();
    RunResult r = s.run({"api", "user"}, {}, {{"QV_TOKEN", token}, {"QV_DEBUG", "1"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error: token contains invalid characters\n");
    EXPECT_TRUE(s.service().requests().empty());
  }

  // A Retry-After the time limit cannot hold: the rate limit is the answer.
  s.service().scriptFaults("GET", kServiceIssues, {Fault::answer(429, "120", R"({"message":"slow down"})")});
  auto start = std::chrono::steady_clock::now();
  RunResult r = run({"issue", "list"}, {{"QV_TIMEOUT", "10"}});
  // Five seconds is far below the 120 the service asks for, so the command cannot have waited them
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: failed to list issues: HTTP 429: slow down\n");
  EXPECT_EQ(count("GET", kServiceIssues), 1u);
}

TEST_F(HostileServiceTest, QuotedServiceMessagesAreCut) {
  std::string longMessage;
  // Each "ü" takes two bytes in UTF-8, so the message has 3000 characters in 6000 bytes. The cut
  // counts characters: 1000 are shown, which is 2000 bytes, and then the ellipsis. A cut by bytes
  // would show only 500.
  for (int i = 0; i < 3000; ++i) longMessage += "ü";
  s.service().scriptFaults("GET", std::string(kServiceIssues) + "/1", {Fault::answer(422, "", Json{{"message", longMessage}}.dump())});
  RunResult r = run({"issue", "view", "1"});
  EXPECT_EQ(r.exitCode, 1);
  std::string shown;
  for (int i = 0; i < 1000; ++i) shown += "ü";
  EXPECT_EQ(r.err, "Error: HTTP 422: " + shown + "…\n");
}

}  // namespace
}  // namespace qv::e2e
