/*
 * Tests the transport that repeats failed requests, using a scripted transport below it and a fake
 * clock, so waits are recorded and no real time passes. Tests cover which answers and failures are
 * repeated, how long the waits are, and what the caller gets when the retries end. Reads and
 * writes follow different rules, because a repeated write could take effect twice. Two tests put
 * an HttpClient on top, since the overall time limit comes from there and bounds attempts and
 * waits together.
 */
#include "api/retry_transport.h"

#include <gtest/gtest.h>

#include "api/duration.h"
#include "api/http_client.h"
#include "term/iostreams.h"
#include "testkit/lib/fake_transport.h"

namespace qv::api {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testkit::FakeClock;
using testkit::FakeTransport;

// The members are initialised in this order, so retry comes last: it takes fake and clock and logs
// into lines. Its logger captures this, so a copied or moved rig would still write to the old
// object.
struct RetryRig {
  std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::vector<std::string> lines;
  RetryTransport retry{fake, RetryConfig{}, [this](std::string_view l) { lines.emplace_back(l); }, clock};

  // Leaves the method at its default, which the scripts match as GET.
  Result<HttpResponse> get(std::string path = "/x") {
    HttpRequest req;
    req.url = "https://api.example.test" + path;
    return retry.send(req);
  }
};

std::vector<Duration> secs(std::initializer_list<int> s) {
  std::vector<Duration> out;
  for (int v : s) out.push_back(seconds(v));
  return out;
}

// Three failures use up three waits that double from 1 s, and the fourth attempt succeeds. The
// number in a log line is that of the coming attempt, so the first wait announces "retry 2".
TEST(RetryTransport, ServerErrorsBackOffExponentiallyThenSucceed) {
  RetryRig r;
  r.fake->respond("GET", "/x", 503).respond("GET", "/x", 503).respond("GET", "/x", 503).respond("GET", "/x", 200, "ok");
  auto res = r.get();
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "ok");
  EXPECT_EQ(r.fake->requests().size(), 4u);
  EXPECT_EQ(r.clock->sleeps(), secs({1, 2, 4}));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"retry: server error 503, waiting 1s before retry 2",
                                               "retry: server error 503, waiting 2s before retry 3",
                                               "retry: server error 503, waiting 4s before retry 4"}));
}

// When the attempts run out, a server error is still handed back as a response, not turned into an
// Error. The body numbered 3 is that of the fourth attempt, so the caller sees the latest answer.
TEST(RetryTransport, LastServerErrorIsReturnedWithItsBody) {
  RetryRig r;
  for (int i = 0; i < 4; ++i) r.fake->respond("GET", "/x", 502, "<html>bad gateway " + std::to_string(i) + "</html>");
  auto res = r.get();
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res->status, 502);
  EXPECT_EQ(res->body, "<html>bad gateway 3</html>");
  EXPECT_EQ(r.clock->sleeps(), secs({1, 2, 4}));  // no wait after the last attempt
}

// The header value is used only within 1 to 30 seconds: 120 is cut to 30 and 0 is raised to 1. A
// date is not read as a time and also gives 1 s. Without the header the ordinary backoff applies,
// which the different log line makes visible.
TEST(RetryTransport, RateLimitHonoursRetryAfter) {
  struct Case {
    std::optional<std::string> retryAfter;
    Duration wait;
    std::string line;
  };
  const Case cases[] = {
      {"120", seconds(30), "retry: rate limited, waiting 30s (Retry-After)"},
      {"7", seconds(7), "retry: rate limited, waiting 7s (Retry-After)"},
      {"0", seconds(1), "retry: rate limited, waiting 1s (Retry-After)"},
      {"Wed, 21 Oct 2015 07:28:00 GMT", seconds(1), "retry: rate limited, waiting 1s (Retry-After)"},
      {std::nullopt, seconds(1), "retry: server error 429, waiting 1s before retry 2"},
  };
  for (const auto& c : cases) {
    RetryRig r;
    FakeTransport::Headers h;
    if (c.retryAfter) h.emplace_back("Retry-After", *c.retryAfter);
    r.fake->respond("GET", "/x", 429, "", h).respond("GET", "/x", 200);
    auto res = r.get();
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(r.clock->sleeps(), std::vector<Duration>{c.wait}) << c.retryAfter.value_or("(none)");
    EXPECT_EQ(r.lines, std::vector<std::string>{c.line});
  }
}

// Being a 5xx is not enough for a retry: 501 and 505 come back after one attempt, just like the
// success, redirect and client error codes listed here.
TEST(RetryTransport, OtherStatusesAreReturnedAtOnce) {
  for (int status : {200, 301, 401, 404, 409, 422, 501, 505}) {
    RetryRig r;
    r.fake->respond("GET", "/x", status, "body");
    auto res = r.get();
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res->status, status);
    EXPECT_EQ(r.fake->requests().size(), 1u);
    EXPECT_TRUE(r.clock->sleeps().empty());
    EXPECT_TRUE(r.lines.empty());
  }
}

// Once retries are used up, the last failure is wrapped with the number of retries, 3, which is
// one less than the number of attempts.
TEST(RetryTransport, NetworkErrorsAreRetriedThenReported) {
  RetryRig r;
  for (int i = 0; i < 4; ++i) r.fake->fail("GET", "/x", "Failed to connect: Connection refused");
  auto res = r.get();
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "request failed after 3 retries: Failed to connect: Connection refused");
  EXPECT_EQ(r.clock->sleeps(), secs({1, 2, 4}));
  // Four failure lines and three wait lines alternate, so even indexes hold failures and odd ones
  // waits. Index 6 is the last failure, with no wait after it.
  ASSERT_EQ(r.lines.size(), 7u);
  EXPECT_EQ(r.lines[0], "retry: attempt 1 failed with error: Failed to connect: Connection refused");
  EXPECT_EQ(r.lines[1], "retry: waiting 1s before retry 2");
  EXPECT_EQ(r.lines[6], "retry: attempt 4 failed with error: Failed to connect: Connection refused");
}

// So is one whose answer was cut off: the service has already acted on it.
TEST(RetryTransport, CancelledOrExpiredRequestsAreNotRetried) {
  // Even for a GET these failures end the call after one request, and the message stays without
  // the "request failed after" prefix.
  for (std::string msg : {"context deadline exceeded", "context canceled",
                          "failed to read response: transfer closed with 64 bytes remaining to read"}) {
    RetryRig r;
    r.fake->fail("GET", "/x", msg);
    auto res = r.get();
    ASSERT_FALSE(res.ok());
    EXPECT_EQ(res.error().message(), msg);  // unwrapped
    EXPECT_EQ(r.fake->requests().size(), 1u);
    EXPECT_TRUE(r.clock->sleeps().empty());
  }
}

// A write may take effect each time it arrives: it is sent again only when it
// certainly did not arrive, or the answer says it was not taken.
TEST(RetryTransport, WriteIsRepeatedOnlyWhenItWasCertainlyNotTaken) {
  // One row is one first outcome; the answer after it is a 201, so attempts is 1 or 2.
  struct Case {
    std::string method;
    int status;         // of the first answer; 0 for a transport failure
    std::string error;  // of the transport failure
    bool notSent;       // the failure came before the request left
    size_t attempts;
  };
  // For writes, 503 and 429 count as "not taken", while 500, 502 and 504 may follow work already
  // done. PUT and DELETE are treated like POST here, although HTTP calls them idempotent. A
  // refused connection may be repeated because nothing had left yet.
  const Case cases[] = {
      {"POST", 500, "", false, 1},
      {"POST", 502, "", false, 1},
      {"POST", 504, "", false, 1},
      {"POST", 0, "Empty reply from server", false, 1},
      {"POST", 503, "", false, 2},
      {"POST", 429, "", false, 2},
      {"POST", 0, "Failed to connect: Connection refused", true, 2},
      {"PUT", 502, "", false, 1},
      {"PUT", 0, "Empty reply from server", false, 1},
      {"PUT", 503, "", false, 2},
      {"PATCH", 500, "", false, 1},
      {"PATCH", 429, "", false, 2},
      {"DELETE", 502, "", false, 1},
      {"DELETE", 504, "", false, 1},
      {"DELETE", 0, "Failed to connect: Connection refused", true, 2},
      // A read keeps repeating server errors and lost connections.
      {"GET", 502, "", false, 2},
      {"GET", 0, "Empty reply from server", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status) + " " + c.error);
    RetryRig r;
    // The error text alone does not mark a failure as unsent; the fake has a separate call for
    // that. Both kinds of failure still count in requests(), which is why a refused connection
    // gives two.
    if (c.status == 0 && c.notSent) r.fake->failBeforeSending(c.method, "/x", c.error);
    else if (c.status == 0) r.fake->fail(c.method, "/x", c.error);
    else r.fake->respond(c.method, "/x", c.status, "busy");
    // Queued for all rows: a wrong repeat would find this answer and show up as a second request,
    // and a row with one attempt leaves it unused.
    r.fake->respond(c.method, "/x", 201, "made");
    HttpRequest req;
    req.method = c.method;
    req.url = "https://api.example.test/x";
    req.body = RequestBody::fromString("title=once");
    auto res = r.retry.send(req);
    EXPECT_EQ(r.fake->requests().size(), c.attempts);
    if (c.attempts == 2) {
      ASSERT_TRUE(res.ok()) << res.error().message();
      EXPECT_EQ(res->status, 201);
      // The repeat must carry the same body as the first attempt, not an empty one.
      EXPECT_EQ(r.fake->requests()[1].body, "title=once");
      continue;
    }
    EXPECT_TRUE(r.clock->sleeps().empty());
    if (c.status == 0) {
      ASSERT_FALSE(res.ok());
      // After a single attempt the failure is passed on as it was, without a retry count.
      EXPECT_EQ(res.error().message(), c.error);
    } else {
      ASSERT_TRUE(res.ok()) << res.error().message();
      EXPECT_EQ(res->status, c.status);  // the answer itself, to be reported
      EXPECT_EQ(res->body, "busy");
    }
  }
}

// The server asks for 20 s but the client allows 10 s in all, so waiting could not help. The 429
// is returned at once with its body, which tells the caller more than a timeout would.
TEST(RetryTransport, RetryAfterPastTheTimeLimitEndsTheRetries) {
  auto fake = std::make_shared<FakeTransport>();
  auto clock = std::make_shared<FakeClock>();
  fake->respond("GET", "/x", 429, R"({"message":"slow down"})", {{"Retry-After", "20"}});
  // An empty Logger is accepted, so logging is optional.
  auto retry = std::make_shared<RetryTransport>(fake, RetryConfig{}, Logger{}, clock);
  // Client and retry transport share one clock, so the deadline and the waits are measured on the
  // same time line.
  HttpClient client(retry, seconds(10), clock);
  HttpRequest req;
  req.url = "https://api.example.test/x";
  auto res = client.send(req);
  ASSERT_TRUE(res.ok()) << res.error().message();
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->body, R"({"message":"slow down"})");
  EXPECT_TRUE(clock->sleeps().empty());
  EXPECT_EQ(fake->requests().size(), 1u);

  // A wait that fits is taken.
  fake->respond("GET", "/x", 429, "", {{"Retry-After", "9"}}).respond("GET", "/x", 200);
  res = client.send(req);
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(clock->sleeps(), secs({9}));
}

// The stream is used up by the first read, so its content has to be kept for the second attempt;
// otherwise the repeat would send an empty body.
TEST(RetryTransport, BodiesAreSentWholeOnEveryAttempt) {
  RetryRig r;
  r.fake->respond("POST", "/x", 503).respond("POST", "/x", 200);
  StringInStream in("streamed payload");
  HttpRequest req;
  req.method = "POST";
  req.url = "https://api.example.test/x";
  req.body = RequestBody::fromStream(in);  // can be read only once
  auto res = r.retry.send(req);
  ASSERT_TRUE(res.ok());
  ASSERT_EQ(r.fake->requests().size(), 2u);
  EXPECT_EQ(r.fake->requests()[0].body, "streamed payload");
  EXPECT_EQ(r.fake->requests()[1].body, "streamed payload");
}

TEST(RetryTransport, NoRepeatOnceTheBodyReachedTheSink) {
  // A failure in the middle of a streamed body must not write the start twice.
  class HalfThenFail final : public Transport {
   public:
    int calls = 0;
    // Delivers a status and part of a body to the sink before failing, as a connection lost in
    // mid-transfer would.
    Result<HttpResponse> send(const HttpRequest& req) override {
      ++calls;
      (void)req.sink->open(200);
      (void)req.sink->write("first half");
      return Error::make("connection reset by peer");
    }
  };
  auto base = std::make_shared<HalfThenFail>();
  auto clock = std::make_shared<FakeClock>();
  RetryTransport retry(base, RetryConfig{}, {}, clock);
  std::string got;
  HttpRequest req;
  req.url = "https://x.test/a";
  // The sink accepts any status and collects the chunks, so a second attempt would show as doubled
  // text.
  req.sink = ResponseSink{[](int) { return okStatus(); }, [&](std::string_view c) {
                            got.append(c);
                            return okStatus();
                          }};
  auto res = retry.send(req);
  ASSERT_FALSE(res.ok());
  // This is a read with a lost connection, which would be repeated had nothing been written; here
  // the error comes back unwrapped after one call.
  EXPECT_EQ(res.error().message(), "connection reset by peer");
  EXPECT_EQ(base->calls, 1);
  EXPECT_EQ(got, "first half");
}

TEST(RetryTransport, OverallLimitCoversAttemptsAndWaits) {
  // Every attempt takes 5 s; the client allows 12 s in all. Attempt 1 (0-5 s),
  // wait 1 s, attempt 2 (6-11 s), the 2 s wait is cut to what is left, then the
  // deadline ends the call without a fourth attempt.
  auto fake = std::make_shared<FakeTransport>();
  auto clock = std::make_shared<FakeClock>();
  // Time passes only through this hook and the recorded waits, which makes the sums exact.
  fake->onSend([&](const HttpRequest&) { clock->advance(seconds(5)); });
  for (int i = 0; i < 4; ++i) fake->respond("GET", "/x", 503);
  std::vector<std::string> lines;
  auto retry = std::make_shared<RetryTransport>(fake, RetryConfig{}, [&](std::string_view l) { lines.emplace_back(l); },
                                                clock);
  HttpClient client(retry, seconds(12), clock);
  HttpRequest req;
  req.url = "https://api.example.test/x";
  auto res = client.send(req);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "context deadline exceeded");
  // The third attempt is counted and logged but finds the deadline passed, so it never reaches the
  // fake transport.
  EXPECT_EQ(fake->requests().size(), 2u);
  // 5 + 1 + 5 + 1 = 12: the last wait is 1 s, not 2 s.
  EXPECT_EQ(clock->elapsed(), seconds(12));
  EXPECT_EQ(lines.back(), "retry: attempt 3 failed with error: context deadline exceeded");
}

// The second argument counts from 0 and is the power of the multiplier: 1 s times 2 to the 3rd is
// 8 s, and to the 5th would be 32 s, cut to 30 s. With 300 ms and 1.5, index 1 gives 450 ms.
TEST(RetryTransport, BackoffIsCappedAndGrowsByTheMultiplier) {
  RetryConfig cfg;
  EXPECT_EQ(backoffWait(cfg, 0), seconds(1));
  EXPECT_EQ(backoffWait(cfg, 3), seconds(8));
  EXPECT_EQ(backoffWait(cfg, 5), seconds(30));
  cfg.initialWait = milliseconds(300);
  cfg.multiplier = 1.5;
  EXPECT_EQ(backoffWait(cfg, 1), milliseconds(450));
  cfg.initialWait = seconds(60);  // the first wait is not capped
  EXPECT_EQ(backoffWait(cfg, 0), seconds(60));
  // 60 s doubled is cut to the cap, so this second wait is shorter than the first.
  EXPECT_EQ(backoffWait(cfg, 1), seconds(30));
}

// The logger adds both the "[api] " prefix and the line break; callers pass the bare message.
TEST(DebugLogger, WritesPrefixedLines) {
  auto io = IOStreams::test();
  Logger log = debugLogger(io->errOut());
  log("retry: server error 503, waiting 1s before retry 2");
  EXPECT_EQ(io->testErr()->str(), "[api] retry: server error 503, waiting 1s before retry 2\n");
}

}  // namespace
}  // namespace qv::api
