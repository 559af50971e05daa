/*
 * Drives HttpClient::send through a scripted transport and a fake clock to pin down its redirect,
 * credential and deadline rules. A test queues answers by method and path, sends a request, and
 * then reads the recorded requests. The Location header of one answer decides which queued answer
 * is used next, so the recorded list shows the hops in order.
 */
#include "api/http_client.h"

#include <gtest/gtest.h>

#include "api/url.h"
#include "testkit/lib/fake_transport.h"

namespace qv::api {
namespace {

using testkit::FakeClock;
using testkit::FakeTransport;

// The client is built from fake and clock, and members are initialised in declaration order, so it
// has to stay below them.
struct HttpRig {
  std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  HttpClient client{fake, std::chrono::seconds(30), clock};

  HttpRequest request(std::string url, std::string method = "GET") {
    HttpRequest req;
    req.method = std::move(method);
    req.url = std::move(url);
    // The credential is tied to the https origin of api.test, whatever URL the request itself
    // names.
    req.credential = Credential{"Bearer T", *httpsOrigin("api.test")};
    return req;
  }
};

TEST(Redirects, CredentialStaysWithItsOrigin) {
  HttpRig r;
  r.fake->respond("GET", "/a", 302, "", {{"Location", "/b"}});
  r.fake->respond("GET", "/b", 301, "", {{"Location", "https://cdn.test/c"}});
  r.fake->respond("GET", "/c", 307, "", {{"Location", "https://api.test:8443/d"}});
  r.fake->respond("GET", "/d", 308, "", {{"Location", "https://API.test:443/e"}});
  r.fake->respond("GET", "/e", 200, "done");
  auto res = r.client.send(r.request("https://api.test/a"));
  ASSERT_TRUE(res.ok()) << res.error().message();
  EXPECT_EQ(res->body, "done");
  const auto& reqs = r.fake->requests();
  ASSERT_EQ(reqs.size(), 5u);
  EXPECT_EQ(reqs[0].authorization, "Bearer T");
  EXPECT_EQ(reqs[1].authorization, "Bearer T");    // same origin
  EXPECT_FALSE(reqs[2].authorization.has_value());  // another host
  EXPECT_FALSE(reqs[3].authorization.has_value());  // another port
  EXPECT_EQ(reqs[4].authorization, "Bearer T");    // back on the API origin
  EXPECT_EQ(reqs[4].url, "https://API.test:443/e");
}

TEST(Redirects, PlainHttpTargetsAreRefused) {
  for (const char* target : {"http://api.test/b", "ftp://api.test/b", "//evil.test/x"}) {
    HttpRig r;
    r.fake->respond("GET", "/a", 302, "", {{"Location", target}});
    // Reached by the "//evil.test/x" target alone; the other two end at the first answer.
    r.fake->respond("GET", "/x", 200, "");
    auto res = r.client.send(r.request("https://api.test/a"));
    if (std::string(target).starts_with("//")) {
      ASSERT_TRUE(res.ok());  // scheme-relative keeps https
      EXPECT_FALSE(r.fake->requests()[1].authorization.has_value());
      continue;
    }
    ASSERT_FALSE(res.ok()) << target;
    EXPECT_EQ(res.error().message(), "redirect refused: target is not https");
    // The one recorded request is /a itself: the refusal comes before the target is contacted.
    EXPECT_EQ(r.fake->requests().size(), 1u);
  }
}

TEST(Redirects, StopAfterTenHops) {
  HttpRig r;
  // The first request plus ten followed redirects make 11 requests, and the eleventh 302 is the
  // one refused.
  for (int i = 0; i < 11; ++i) r.fake->respond("GET", "/loop", 302, "", {{"Location", "/loop"}});
  auto res = r.client.send(r.request("https://api.test/loop"));
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "redirect refused: stopped after 10 redirects");
  EXPECT_EQ(r.fake->requests().size(), 11u);
}

TEST(Redirects, SeeOtherTurnsIntoGetAndTemporaryKeepsTheBody) {
  HttpRig r;
  r.fake->respond("POST", "/a", 303, "", {{"Location", "/b"}});
  r.fake->respond("GET", "/b", 200);
  HttpRequest req = r.request("https://api.test/a", "POST");
  req.headers.set("Content-Type", "application/json");
  req.body = RequestBody::fromString("{\"x\":1}");
  ASSERT_TRUE(r.client.send(req).ok());
  EXPECT_EQ(r.fake->requests()[1].method, "GET");
  EXPECT_EQ(r.fake->requests()[1].body, "");
  EXPECT_FALSE(r.fake->requests()[1].headers.has("Content-Type"));

  // The rig is reused, so these two requests are recorded at indexes 2 and 3.
  r.fake->respond("PUT", "/c", 307, "", {{"Location", "/d"}});
  r.fake->respond("PUT", "/d", 200);
  req = r.request("https://api.test/c", "PUT");
  req.body = RequestBody::fromString("payload");
  ASSERT_TRUE(r.client.send(req).ok());
  EXPECT_EQ(r.fake->requests()[3].method, "PUT");
  EXPECT_EQ(r.fake->requests()[3].body, "payload");
}

TEST(HttpClient, SetsTheDeadlineFromTheLimit) {
  HttpRig r;
  std::optional<TimePoint> seen;
  // Each send overwrites seen, so it must be compared before the next one.
  r.fake->onSend([&](const HttpRequest& req) { seen = req.deadline; });
  r.fake->respond("GET", "/a", 200);
  r.fake->respond("GET", "/b", 200);
  TimePoint start = r.clock->now();
  ASSERT_TRUE(r.client.send(r.request("https://api.test/a")).ok());
  EXPECT_EQ(seen, start + std::chrono::seconds(30));
  HttpRequest longer = r.request("https://api.test/b");
  // A timeout on the request replaces the client's 30 seconds, even with a larger value. The clock
  // is not moved in between, so both deadlines count from start.
  longer.timeout = std::chrono::seconds(600);
  ASSERT_TRUE(r.client.send(longer).ok());
  EXPECT_EQ(seen, start + std::chrono::seconds(600));
}

}  // namespace
}  // namespace qv::api
