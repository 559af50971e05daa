/*
 * Checks the API client and the user look-ups built on it against a scripted transport instead of
 * a network. A test queues answers by method and path, makes the call, then compares the result or
 * error text and the requests the fake recorded. Answers have to be scripted before the call that
 * needs them. The client and the test share one fake through the rig, so table-driven tests build
 * a fresh rig for each case to keep recorded requests apart. Error wording and exit codes are
 * compared exactly in many places, so changing either in the client means changing it here.
 */
#include "api/client.h"
#include "api/records/api_id.h"

#include <gtest/gtest.h>

#include "api/hosts.h"
#include "testkit/lib/fake_transport.h"
#include "testkit/testkit.h"

namespace qv::api {
namespace {

using testkit::FakeClock;
using testkit::FakeTransport;

constexpr const char* kToken = "tok-SECRET-123";

// Members are initialized in declaration order, and each later one uses earlier ones: http takes
// fake and clock, and client takes http. Reordering them would hand over empty pointers.
struct ClientRig {
  std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>(fake, std::chrono::seconds(30), clock);
  Client client{http, "api.example.test", kToken, "QV_TOKEN"};

  // Call this only after a request was sent: EXPECT_EQ records a wrong count but does not stop, so
  // front() is still reached.
  const testkit::RecordedRequest& only() {
    EXPECT_EQ(fake->requests().size(), 1u);
    return fake->requests().front();
  }
  // Uploads and downloads through a client of their own with the long limit.
  void longTransfers() {
    // The lambda holds its own copy of the shared pointer, which keeps the transfer client alive
    // after this method returns and gives the same one on every call.
    auto transfer = std::make_shared<HttpClient>(fake, std::chrono::seconds(600), clock);
    client.setTransferClientMaker([transfer]() -> Result<std::shared_ptr<HttpClient>> { return transfer; });
  }
};

// The client picks the transfer client for assets, makes it once, and keeps
// API requests on its own.
TEST(ClientTransfers, AssetsGoThroughTheTransferClientMadeOnFirstUse) {
  ClientRig r;
  // A second fake carries the transfers, so the request counts at the end tell which client sent
  // what: two on this one, one on the rig's.
  auto assets = std::make_shared<FakeTransport>();
  int made = 0;
  r.client.setTransferClientMaker([&]() -> Result<std::shared_ptr<HttpClient>> {
    ++made;
    return std::make_shared<HttpClient>(assets, std::chrono::seconds(600), r.clock);
  });
  r.fake->respond("GET", "/api/v5/user", 200, "{}");
  ASSERT_TRUE(r.client.rest("GET", "/user", nullptr, nullptr).ok());
  // An ordinary API request must not trigger the maker; the counter moves only with the first
  // transfer.
  EXPECT_EQ(made, 0);
  assets->respond("GET", "/a", 200, "A").respond("PUT", "/up", 200, "");
  ASSERT_TRUE(r.client.download("https://api.example.test/a", ResponseSink{}).ok());
  ASSERT_TRUE(r.client.uploadToURL("https://uploads.example.test/up", "a", std::string("A"), "text/plain", {}).ok());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(assets->requests().size(), 2u);
  EXPECT_EQ(r.fake->requests().size(), 1u);

  // When the maker fails, its error comes back from the download behind a prefix, and setting the
  // maker reports nothing by itself.
  ClientRig failing;
  failing.client.setTransferClientMaker(
      []() -> Result<std::shared_ptr<HttpClient>> { return Error::make("no transport"); });
  auto got = failing.client.download("https://api.example.test/a", ResponseSink{});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "failed to create download HTTP client: no transport");
}

TEST(ClientRest, BuildsAddressHeadersAndBody) {
  ClientRig r;
  // The answer is scripted without the query although the call below adds ?x=1; the full address
  // is checked through req.url instead.
  r.fake->respondJson("POST", "/api/v5/repos/o/r/issues", 201, {{"number", "I1"}});
  Json body = {{"title", "<b>"}};
  Json out;
  ASSERT_TRUE(r.client.rest("POST", "/repos/o/r/issues?x=1", &body, &out).ok());
  EXPECT_EQ(out["number"], "I1");
  const auto& req = r.only();
  EXPECT_EQ(req.url, "https://api.example.test/api/v5/repos/o/r/issues?x=1");
  EXPECT_EQ(req.headers.get("Accept"), "application/json");
  EXPECT_EQ(req.headers.get("Content-Type"), "application/json");
  EXPECT_EQ(req.authorization, std::string("Bearer ") + kToken);
  EXPECT_EQ(req.body, "{\"title\":\"\\u003cb\\u003e\"}");
}

TEST(ClientRest, EmptyAnswerLeavesDestinationAlone) {
  ClientRig r;
  r.fake->respond("DELETE", "/api/v5/x", 204);
  // A starting value that no answer could produce shows whether the empty 204 body was parsed into
  // the destination or skipped.
  Json out = "untouched";
  ASSERT_TRUE(r.client.rest("DELETE", "/x", nullptr, &out).ok());
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(r.only().headers.get("Content-Type"), "application/json");  // sent even without a body
  EXPECT_EQ(r.only().body, "");
}

TEST(ClientRest, NoTokenNoAuthorization) {
  ClientRig r;
  // An empty token means that the authorization is absent altogether, not present as a bare
  // "Bearer " with nothing after it.
  r.client.setToken("", "");
  r.fake->respondJson("GET", "/api/v5/user", 200, {{"login", "me"}});
  Json out;
  ASSERT_TRUE(r.client.rest("GET", "/user", nullptr, &out).ok());
  EXPECT_FALSE(r.only().authorization.has_value());
}

TEST(ClientRest, LargeIdsKeepEveryDigit) {
  ClientRig r;
  // The first id is 2^53 + 1, which a double would round to 9007199254740992; the second is 2^64 -
  // 1, the largest unsigned 64-bit value. Both have to stay integers from parsing through
  // formatting and writing back.
  r.fake->respond("GET", "/api/v5/x", 200, R"({"id":9007199254740993,"big":18446744073709551615})");
  Json out;
  ASSERT_TRUE(r.client.rest("GET", "/x", nullptr, &out).ok());
  EXPECT_EQ(formatApiId(out["id"]), "9007199254740993");
  EXPECT_EQ(formatApiId(out["big"]), "18446744073709551615");
  EXPECT_EQ(jsonCompact(out), R"({"id":9007199254740993,"big":18446744073709551615})");
}

TEST(ClientRest, UnparsableSuccessIsReported) {
  ClientRig r;
  r.fake->respond("GET", "/api/v5/x", 200, "<html>");
  Json out;
  Status st = r.client.rest("GET", "/x", nullptr, &out);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().message().starts_with("failed to parse response: ")) << st.error().message();
  // The JSON library starts its exception texts with a bracketed tag; this makes sure the tag is
  // stripped before the message is shown.
  EXPECT_EQ(st.error().message().find("[json.exception"), std::string::npos) << st.error().message();

  // A member of the wrong kind is the same failure.
  r.fake->respond("GET", "/api/v5/user", 200, R"({"login": 7})");
  // The JSON here is valid, so the failure arises when the record is read; the message names the
  // record, the member and both kinds.
  auto user = currentUser(r.client);
  ASSERT_FALSE(user.ok());
  EXPECT_EQ(user.error().message(), "failed to parse response: cannot read User.login: expected string, got number");

  // A cut-off answer keeps its own wording.
  r.fake->fail("GET", "/api/v5/y", "failed to read response: transfer closed");
  // This text already says what failed while reading, so it comes back without the "request
  // failed: " prefix that other transport failures get.
  EXPECT_EQ(r.client.rest("GET", "/y", nullptr, &out).error().message(), "failed to read response: transfer closed");
}

// The exit code follows the status: 400 gives 2, 404 gives 3, 401 and 403 give 4, 409 gives 5, and
// the other statuses listed give 1. An error_code in the body can override that, but only beside a
// usable message: status 400 with error_code 404 exits with 3 when a message is present and with 2
// when it is not.
TEST(ClientErrors, DecodeIntoApiErrorsWithExitCodes) {
  struct Case {
    int status;
    std::string body;
    std::string message;
    int exitCode;
  };
  // An "error" member alone gives "unknown error" instead of its text, while a message that is not
  // a string, such as 42, counts as no message and falls back to the status line.
  const Case cases[] = {
      {404, R"({"message":"Not Found"})", "HTTP 404: Not Found", 3},
      {400, R"({"error_message":"bad title"})", "HTTP 400: bad title", 2},
      {400, R"({"error":"invalid"})", "HTTP 400: unknown error", 2},
      {400, R"({"message":"x","error_code":404})", "HTTP 400: x", 3},
      {409, R"({"message":"exists"})", "HTTP 409: exists", 5},
      {401, R"({"message":"401 Unauthorized"})", "HTTP 401: 401 Unauthorized", 4},
      {422, R"({"message":"Validation Failed"})", "HTTP 422: Validation Failed", 1},
      // No usable message: the status line, and the status still decides the exit code.
      {400, R"({"error_code":404})", "API error: 400 Bad Request", 2},
      {404, "", "API error: 404 Not Found", 3},
      {403, "[]", "API error: 403 Forbidden", 4},
      {502, "<html>Bad Gateway</html>", "API error: 502 Bad Gateway", 1},
      {500, R"({"message":42})", "API error: 500 Internal Server Error", 1},
      {409, R"({"error_code":"409"})", "API error: 409 Conflict", 5},
  };
  for (const auto& c : cases) {
    ClientRig r;
    r.fake->respond("GET", "/api/v5/x", c.status, c.body);
    Status st = r.client.rest("GET", "/x", nullptr, nullptr);
    ASSERT_FALSE(st.ok()) << c.body;
    EXPECT_EQ(st.error().message(), c.message) << c.body;
    EXPECT_EQ(exitCode(&st.error()), c.exitCode) << c.body;
    ASSERT_NE(st.error().findApi(), nullptr);
    // The recorded status stays the HTTP one even in the row where error_code changes the exit
    // code.
    EXPECT_EQ(st.error().findApi()->statusCode, c.status);
    // Callers add context by wrapping, so the exit code has to be found through the outer error as
    // well.
    Error wrapped = Error::wrap("failed to get issue", st.error());
    EXPECT_EQ(exitCode(&wrapped), c.exitCode);
  }
}

// Only the start is compared: the service's message, a blank line, then the advice. The rest of
// the advice can change without touching this test.
TEST(ClientErrors, ForbiddenGivesThePermissionAdvice) {
  ClientRig r;
  r.fake->respond("GET", "/api/v5/x", 403, R"({"message":"Forbidden"})");
  Status st = r.client.rest("GET", "/x", nullptr, nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().message().starts_with("HTTP 403: Forbidden\n\nYou don't have permission"));
}

TEST(ClientErrors, QuotedMessagesAreCutAtATousandCharacters) {
  // Two-byte characters, so a cut by bytes would split one.
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += "é";
  // Exactly 1000 characters stay whole although they take 2000 bytes; with one more character the
  // text is cut back to 1000 and an ellipsis is added.
  struct Case {
    std::string text, shown;
  } cases[] = {{thousand, thousand}, {thousand + "x", thousand + "…"}, {thousand + thousand, thousand + "…"}};
  for (const auto& c : cases) {
    ClientRig r;
    r.fake->respondJson("GET", "/api/v5/x", 422, {{"message", c.text}});
    Status st = r.client.rest("GET", "/x", nullptr, nullptr);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "HTTP 422: " + c.shown);
  }
  // Failed uploads quote the raw body through a different message, and the same limit applies
  // there: 5000 letters are shown as 1000 plus the ellipsis.
  ClientRig r;
  r.fake->respond("PUT", "/x", 500, std::string(5000, 'z'));
  Status up = r.client.uploadToURL("https://uploads.test/x", "a", std::string("d"), "text/plain", {});
  ASSERT_FALSE(up.ok());
  EXPECT_EQ(up.error().message(), "upload failed: 500 Internal Server Error - " + std::string(1000, 'z') + "…");
}

TEST(ClientToken, ControlCharactersOrBlanksAreRefusedBeforeAnyRequest) {
  // The list covers a space, a line break, a tab, DEL, a C1 control character in its two-byte
  // UTF-8 form, and a NUL. The last needs the explicit length 4, because a plain literal would end
  // before the NUL.
  for (const std::string& token : std::vector<std::string>{"tok en", "tok\r\nX-Injected: 1", "tok\t", "tok\x7f", "tok\xc2\x9b", std::string("tok\0", 4)}) {
    ClientRig r;
    r.client.setToken(token, "QV_TOKEN");
    Status rest = r.client.rest("GET", "/user", nullptr, nullptr);
    ASSERT_FALSE(rest.ok());
    EXPECT_EQ(rest.error().message(), "token contains invalid characters");
    auto raw = r.client.rawREST("GET", "user", nullptr, {});
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(raw.error().message(), "token contains invalid characters");
    // With the transfer client on the same fake, the empty request list below proves that the
    // download was refused before sending too.
    r.longTransfers();
    auto got = r.client.download("https://api.example.test/a", ResponseSink{});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), "token contains invalid characters");
    EXPECT_TRUE(r.fake->requests().empty());
  }
  ClientRig r;
  // Letters outside ASCII are allowed, so the token check cannot simply refuse every byte above
  // 0x7f.
  r.client.setToken("tøk-ünïcode", "QV_TOKEN");
  r.fake->respond("GET", "/api/v5/user", 200, "{}");
  EXPECT_TRUE(r.client.rest("GET", "/user", nullptr, nullptr).ok());
}

// A failure without any HTTP answer has no status to go by, so it gets the "request failed: "
// prefix and the general exit code 1.
TEST(ClientErrors, TransportFailuresAreWrapped) {
  ClientRig r;
  for (int i = 0; i < 1; ++i) r.fake->fail("GET", "/api/v5/x", "context deadline exceeded");
  Status st = r.client.rest("GET", "/x", nullptr, nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "request failed: context deadline exceeded");
  EXPECT_EQ(exitCode(&st.error()), 1);
}

TEST(ClientGetText, AcceptsAnythingAndReturnsTheBody) {
  ClientRig r;
  r.fake->respond("GET", "/api/v5/repos/o/r/pulls/1.diff", 200, "diff --git a b\n");
  auto text = r.client.getText("/repos/o/r/pulls/1.diff");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "diff --git a b\n");
  EXPECT_EQ(r.only().headers.get("Accept"), "*/*");
  // Unlike rest(), which sends a JSON Content-Type even without a body, getText() leaves the
  // header out.
  EXPECT_FALSE(r.only().headers.has("Content-Type"));
}

TEST(ClientForms, EncodeTheFormForPostAndPatch) {
  ClientRig r;
  r.fake->respondJson("POST", "/api/v5/f", 200, {{"ok", true}}).respondJson("PATCH", "/api/v5/f", 200, {{"ok", 1}});
  // The keys are given as z then a, but the encoded body has a first. Values of one key keep their
  // order, a space becomes + and & becomes %26.
  Form form{{"z", {"1 2"}}, {"a", {"x", "y&"}}};
  Json out;
  ASSERT_TRUE(r.client.sendForm("POST", "/f", form, &out).ok());
  ASSERT_TRUE(r.client.sendForm("PATCH", "/f", form, nullptr).ok());
  ASSERT_EQ(r.fake->requests().size(), 2u);
  for (const auto& req : r.fake->requests()) {
    EXPECT_EQ(req.body, "a=x&a=y%26&z=1+2");
    EXPECT_EQ(req.headers.get("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req.headers.get("Accept"), "application/json");
  }
  EXPECT_EQ(out["ok"], true);
}

TEST(RawUrl, ResolvesEndpointForms) {
  ClientRig r;
  // Surrounding blanks are trimmed, and a path gets the /api/v5 prefix unless it already names an
  // API version, so /api/v4/user is kept as it is. A full address passes when its host matches
  // regardless of case, and it keeps its own spelling.
  const std::pair<const char*, const char*> ok[] = {
      {"user", "https://api.example.test/api/v5/user"},
      {"  repos/o/r \n", "https://api.example.test/api/v5/repos/o/r"},
      {"/user", "https://api.example.test/api/v5/user"},
      {"/api/v5/user", "https://api.example.test/api/v5/user"},
      {"/api/v4/user", "https://api.example.test/api/v4/user"},
      {"", "https://api.example.test/api/v5/"},
      {"https://API.Example.TEST/api/v5/user?x=1", "https://API.Example.TEST/api/v5/user?x=1"},
  };
  for (const auto& [endpoint, want] : ok) {
    auto got = r.client.rawURL(endpoint);
    ASSERT_TRUE(got.ok()) << endpoint;
    EXPECT_EQ(*got, want);
  }
  // The port counts as part of the host, so 8443 on the right name gets the same refusal as a
  // foreign host. A port that is not a number fails earlier, while the address is parsed.
  const std::pair<const char*, const char*> bad[] = {
      {"https://evil.test/api/v5/user", "api endpoint host must be api.example.test"},
      {"https://api.example.test:8443/x", "api endpoint host must be api.example.test"},
      {"http://api.example.test/api/v5/user", "api endpoint must use https"},
      {"https://api.example.test:bad/x", "invalid api endpoint: invalid port \":bad\" after host"},
  };
  for (const auto& [endpoint, want] : bad) {
    auto got = r.client.rawURL(endpoint);
    ASSERT_FALSE(got.ok()) << endpoint;
    EXPECT_EQ(got.error().message(), want);
  }
}

TEST(RawRest, UppercasesMethodAndOrdersHeaders) {
  ClientRig r;
  // Header names are matched without regard to case, and the two link fields must both survive in
  // the order received.
  r.fake->respond("POST", "/api/v5/x", 201, "{}", {{"x-total", "7"}, {"Link", "a"}, {"link", "b"}});
  // The caller's Accept replaces the default, and the JSON Content-Type is filled in because there
  // is a body. A header with a blank name is dropped, and a caller's Authorization does not
  // replace the client's token.
  auto res = r.client.rawREST("post", "x", RequestBody::fromString("{}"),
                              {{"  ", "skipped"}, {"accept", "text/plain"}, {"x-custom", "1"},
                               {"Authorization", "Bearer other"}});
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res->statusCode, 201);
  EXPECT_EQ(res->body, "{}");
  EXPECT_EQ(res->header.get("X-Total"), "7");
  EXPECT_EQ(res->header.values("Link"), (std::vector<std::string>{"a", "b"}));
  const auto& req = r.only();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.headers.get("Accept"), "text/plain");
  EXPECT_EQ(req.headers.get("Content-Type"), "application/json");
  EXPECT_EQ(req.headers.get("X-Custom"), "1");
  EXPECT_FALSE(req.headers.has("Authorization"));  // carried as the credential instead
  EXPECT_EQ(req.authorization, std::string("Bearer ") + kToken);
  // The dropped header had only blanks for a name, so its absence is checked by looking for its
  // value.
  for (const auto& [name, value] : req.headers.fields()) EXPECT_NE(value, "skipped");
}

TEST(RawRest, ErrorAnswersAreApiErrors) {
  ClientRig r;
  r.fake->respond("GET", "/api/v5/nope", 404, R"({"message":"Not Found"})");
  auto res = r.client.rawREST("GET", "/nope", nullptr, {});
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "HTTP 404: Not Found");
  // A raw request without a body carries no Content-Type, which differs from rest().
  EXPECT_FALSE(r.only().headers.has("Content-Type"));
}

TEST(RawRest, StreamsSuccessToTheSink) {
  ClientRig r;
  r.fake->respond("GET", "/api/v5/big", 200, "streamed body", {{"X-Total", "1"}});
  r.fake->respond("GET", "/api/v5/gone", 404, R"({"message":"Not Found"})");
  r.fake->respond("GET", "/api/v5/full", 200, "data");
  std::string got;
  ResponseSink sink{{}, [&](std::string_view c) {
                      got.append(c);
                      return okStatus();
                    }};
  auto res = r.client.rawREST("GET", "big", nullptr, {}, &sink);
  ASSERT_TRUE(res.ok()) << res.error().message();
  EXPECT_EQ(got, "streamed body");
  // With a sink, the body goes only there and the result's own body stays empty, while status and
  // headers are still filled in.
  EXPECT_EQ(res->body, "");
  EXPECT_EQ(res->header.get("X-Total"), "1");

  // Error answers stay errors, and the sink never sees them.
  got.clear();
  auto gone = r.client.rawREST("GET", "gone", nullptr, {}, &sink);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message(), "HTTP 404: Not Found");
  EXPECT_EQ(got, "");

  // The sink's own error is returned word for word, so a failed local write is not reported as a
  // failed request.
  ResponseSink failing{{}, [](std::string_view) { return Status(Error::make("failed to write response: write error")); }};
  auto full = r.client.rawREST("GET", "full", nullptr, {}, &failing);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message(), "failed to write response: write error");
}

TEST(UploadToUrl, SendsNoTokenAndUsesTheLongLimit) {
  ClientRig r;
  // A null value unsets the variable for this test, so a setting in the surrounding environment
  // cannot reach it; the old value returns when env goes out of scope.
  testkit::ScopedEnv env("QV_TIMEOUT", nullptr);
  r.fake->respond("PUT", "/upload/abc", 200, "ignored");
  // The extra headers win over the content type argument: application/x-ovr is sent, not
  // application/zip, even though the name is given in lower case.
  Status st = r.client.uploadToURL("https://uploads.example.test/upload/abc?sig=1", "a.zip", std::string("BYTES"),
                                   "application/zip", {{"x-oss-meta", "m"}, {"content-type", "application/x-ovr"}});
  ASSERT_TRUE(st.ok()) << st.error().message();
  const auto& req = r.only();
  EXPECT_EQ(req.method, "PUT");
  EXPECT_EQ(req.body, "BYTES");
  EXPECT_FALSE(req.authorization.has_value());
  EXPECT_EQ(req.headers.get("Content-Type"), "application/x-ovr");
  EXPECT_EQ(req.headers.get("X-Oss-Meta"), "m");
  // The rig's HttpClient was made with 30 seconds and no transfer maker is set here, yet the
  // upload must carry the 600-second limit.
  EXPECT_EQ(req.timeout, std::chrono::seconds(600));
}

TEST(UploadToUrl, RefusesUnsafeAddressesAndHeaders) {
  ClientRig r;
  Status http = r.client.uploadToURL("http://uploads.test/x", "a", std::string("d"), "text/plain", {});
  ASSERT_FALSE(http.ok());
  EXPECT_EQ(http.error().message(), "failed to create upload request: upload address must be an absolute https URL");
  Status relative = r.client.uploadToURL("/upload", "a", std::string("d"), "text/plain", {});
  EXPECT_FALSE(relative.ok());
  // A line break in a value, a line break in a name and a NUL in a value are each refused. The NUL
  // case passes the length 3 so that the string does not end at "a".
  for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"X-A", "v\r\nAuthorization: x"}, {"X-B\n", "v"}, {"X-C", std::string("a\0b", 3)}}) {
    Status st = r.client.uploadToURL("https://uploads.test/x", "a", std::string("d"), "text/plain", {{name, value}});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "failed to create upload request: the service sent an invalid upload header");
  }
  // Every refusal above has to come before anything is sent, so the fake must have recorded no
  // request at all.
  EXPECT_TRUE(r.fake->requests().empty());
}

TEST(UploadToUrl, ErrorAnswerShowsStatusAndBody) {
  ClientRig r;
  r.fake->respond("PUT", "/x", 413, "too big");
  Status st = r.client.uploadToURL("https://uploads.test/x", "a", std::string("d"), "text/plain", {});
  ASSERT_FALSE(st.ok());
  // The body is quoted as plain text after the status line; it need not be JSON, as it would for
  // an API error message.
  EXPECT_EQ(st.error().message(), "upload failed: 413 Request Entity Too Large - too big");
}

// The token goes out only when both host and port match the API: example.test is a different host,
// and port 444 makes a different origin even on the API's own name. One sink serves all three
// downloads, so the bodies add up in call order.
TEST(Download, StreamsToTheSinkAndSendsTheTokenOnlyToTheApiOrigin) {
  ClientRig r;
  r.longTransfers();
  r.fake->respond("GET", "/api/v5/repos/o/r/releases/v1/attach_files/a.bin/download", 200, "ASSET");
  r.fake->respond("GET", "/o/r/archive/refs/heads/main.zip", 200, "ZIP");
  r.fake->respond("GET", "/elsewhere", 200, "X");
  std::string got;
  int opened = 0;
  ResponseSink sink{[&](int) {
                      ++opened;
                      return okStatus();
                    },
                    [&](std::string_view c) {
                      got.append(c);
                      return okStatus();
                    }};
  auto n = r.client.download("https://api.example.test/api/v5/repos/o/r/releases/v1/attach_files/a.bin/download", sink);
  ASSERT_TRUE(n.ok());
  // The result is the number of body bytes, here the five of "ASSET".
  EXPECT_EQ(*n, 5u);
  ASSERT_TRUE(r.client.download("https://example.test/o/r/archive/refs/heads/main.zip", sink).ok());
  ASSERT_TRUE(r.client.download("https://api.example.test:444/elsewhere", sink).ok());
  EXPECT_EQ(got, "ASSETZIPX");
  // The first callback runs once for each successful download, so three downloads give three
  // calls.
  EXPECT_EQ(opened, 3);
  ASSERT_EQ(r.fake->requests().size(), 3u);
  EXPECT_EQ(r.fake->requests()[0].authorization, std::string("Bearer ") + kToken);
  EXPECT_FALSE(r.fake->requests()[1].authorization.has_value());
  EXPECT_FALSE(r.fake->requests()[2].authorization.has_value());  // another port
}

TEST(Download, RefusesPlainHttpAndReportsErrorStatus) {
  ClientRig r;
  r.longTransfers();
  // Opening this sink fails with a text of its own, so the exact messages expected below also show
  // that it was not opened for a refused address, an error status or a broken connection.
  ResponseSink sink{[](int) { return Status(Error::make("must not open")); }, {}};
  auto plain = r.client.download("http://api.example.test/a", sink);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().message(), "failed to create request: asset address must be an absolute https URL");
  r.fake->respond("GET", "/a", 404, "nope");
  auto missing = r.client.download("https://api.example.test/a", sink);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "download failed: 404 Not Found");
  // 206 is a success status, but it announces only part of a file, so a download treats it as a
  // failure.
  r.fake->respond("GET", "/b", 206, "partial");
  auto partial = r.client.download("https://api.example.test/b", sink);
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().message(), "download failed: 206 Partial Content");
  r.fake->fail("GET", "/c", "connection reset");
  auto broken = r.client.download("https://api.example.test/c", sink);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message(), "download failed: connection reset");
}

TEST(Download, SinkErrorsComeBackUnchanged) {
  ClientRig r;
  r.longTransfers();
  r.fake->respond("GET", "/a", 200, "data");
  // The empty first callback shows that a sink may do without one. The error of the second comes
  // back without the "download failed: " prefix.
  ResponseSink sink{{}, [](std::string_view) { return Status(Error::make("failed to write file: disk full")); }};
  auto res = r.client.download("https://api.example.test/a", sink);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "failed to write file: disk full");
}

TEST(Download, AnAnnouncedSizeBoundsTheBody) {
  struct Case {
    std::string body;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"12345", ""},
      {"1234", "download failed: downloaded 4 bytes, expected 5"},
      {"", "download failed: downloaded 0 bytes, expected 5"},
      {"123456", "download failed: downloaded 6 bytes, expected 5"},
  };
  // The size 5 is passed as the third argument. Too few and too many bytes both fail with the
  // actual count, and an empty body is an error like any other short one.
  for (const Case& c : cases) {
    ClientRig r;
    r.longTransfers();
    r.fake->respond("GET", "/a", 200, c.body);
    std::string got;
    ResponseSink sink{[](int) { return okStatus(); },
                      [&](std::string_view chunk) {
                        got.append(chunk);
                        return okStatus();
                      }};
    auto res = r.client.download("https://api.example.test/a", sink, 5);
    // For short bodies only the error is checked, not what the sink had received by then.
    if (c.error.empty()) {
      ASSERT_TRUE(res.ok()) << res.error().message();
      EXPECT_EQ(got, c.body);
      continue;
    }
    ASSERT_FALSE(res.ok()) << c.body;
    EXPECT_EQ(res.error().message(), c.error);
    // A chunk that goes beyond the size never reaches the sink.
    if (c.body.size() > 5) {
      EXPECT_EQ(got, "");
    }
  }
}

// A host that already starts with "api." is kept, and others get that prefix. The prefix needs
// something after it to count, so "api." alone becomes "api.api.". An empty host and the default
// web host both lead to the default API host.
TEST(ApiHost, IsDerivedFromTheConfiguredHost) {
  EXPECT_EQ(apiHostFor(""), kDefaultApiHost);
  EXPECT_EQ(apiHostFor(kDefaultWebHost), kDefaultApiHost);
  EXPECT_EQ(apiHostFor(kDefaultApiHost), kDefaultApiHost);
  EXPECT_EQ(apiHostFor("api.example-host"), "api.example-host");
  EXPECT_EQ(apiHostFor("example-host"), "api.example-host");
  EXPECT_EQ(apiHostFor("api."), "api.api.");
}

TEST(Users, VerifyTokenAsksTheDerivedApiHost) {
  for (auto [configured, url] : std::vector<std::pair<std::string, std::string>>{
           {"git.example.test", "https://api.git.example.test/api/v5/user"},
           {"api.git.example.test", "https://api.git.example.test/api/v5/user"},
           {"", "https://" + std::string(kDefaultApiHost) + "/api/v5/user"}}) {
    ClientRig r;
    r.fake->respondJson("GET", "/api/v5/user", 200, {{"login", "me"}, {"id", 7}});
    // verifyToken takes the HttpClient and a token of its own, so the request must carry "t" and
    // not the token the rig's client was built with.
    auto user = verifyToken(r.http, configured, "t");
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(user->login, "me");
    EXPECT_EQ(r.only().url, url);
    EXPECT_EQ(r.only().authorization, "Bearer t");
  }
  ClientRig r;
  r.fake->respond("GET", "/api/v5/user", 401, R"({"message":"401 Unauthorized"})");
  auto bad = verifyToken(r.http, "git.example.test", "t");
  ASSERT_FALSE(bad.ok());
  // A refused token has to keep the exit code for authentication failures, 4, so callers can tell
  // it from other errors.
  EXPECT_EQ(exitCode(&bad.error()), 4);
}

TEST(Users, ResolveUserIdsInOrderAndStopsAtTheFirstFailure) {
  ClientRig r;
  // An empty list succeeds without asking the service anything.
  EXPECT_TRUE(resolveUserIDs(r.client, {}).ok());
  EXPECT_TRUE(r.fake->requests().empty());

  r.fake->respondJson("GET", "/api/v5/users/alice", 200, {{"id", 12345678}});
  // The slash in the login is escaped as %2F; left alone, it would split the name into two path
  // segments.
  r.fake->respondJson("GET", "/api/v5/users/b%2Fob", 200, {{"id", "u-9"}});
  auto ids = resolveUserIDs(r.client, {"alice", "b/ob"});
  ASSERT_TRUE(ids.ok());
  // Ids come back as text in the order of the logins, whether the service sent a number or a
  // string.
  EXPECT_EQ(*ids, (std::vector<std::string>{"12345678", "u-9"}));

  r.fake->respondJson("GET", "/api/v5/users/alice", 200, {{"id", 1.0e10}});
  r.fake->respond("GET", "/api/v5/users/ghost", 404, R"({"message":"Not Found"})");
  auto fail = resolveUserIDs(r.client, {"alice", "ghost", "never"});
  ASSERT_FALSE(fail.ok());
  EXPECT_EQ(fail.error().message(), "resolve user \"ghost\": HTTP 404: Not Found");
  // The last recorded request is the one for ghost, which shows that the third login was not
  // looked up after the failure.
  EXPECT_EQ(r.fake->requests().back().path, "/api/v5/users/ghost");

  // An answer that succeeds but has no id is an error too, since an empty id would otherwise pass
  // as a resolved user.
  r.fake->respondJson("GET", "/api/v5/users/noid", 200, {{"login", "noid"}});
  auto noid = resolveUserIDs(r.client, {"noid"});
  ASSERT_FALSE(noid.ok());
  EXPECT_EQ(noid.error().message(), "resolve user \"noid\": missing user id");
  // The id of alice was lost when ghost failed, so the number form is checked directly: 1.0e10 has
  // to be written out in digits, without exponent or fraction.
  EXPECT_EQ(formatApiId(Json(1.0e10)), "10000000000");
}

}  // namespace
}  // namespace qv::api
