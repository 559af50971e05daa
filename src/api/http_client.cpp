/*
 * Sends HTTP requests for the API layer and follows redirects itself, passing each hop to a
 * transport. send fixes one absolute deadline and makes the body repeatable before its loop, then
 * decides on each hop whether the credential goes along. The factory functions stack retries over
 * curl and differ in time limit and logger.
 */
#include "api/http_client.h"

#include "api/curl_transport.h"
#include "api/duration.h"
#include "api/url.h"
#include "term/iostreams.h"

namespace qv::api {
namespace {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

HttpClient::HttpClient(std::shared_ptr<Transport> transport, Duration timeout, std::shared_ptr<Clock> clock)
    : transport_(std::move(transport)), timeout_(timeout), clock_(std::move(clock)) {}

Result<HttpResponse> HttpClient::send(HttpRequest req) {
  // The deadline is a point in time set once, so redirects and reading the body draw on the same
  // allowance; a caller's own deadline is kept.
  if (!req.deadline) req.deadline = clock_->now() + req.timeout.value_or(timeout_);
  const std::optional<Credential> credential = req.credential;
  // A body from a stream is read once here so retries and 307/308 can resend it.
  if (req.body && !req.body->repeatable) {
    auto data = readAll(*req.body);
    if (!data) return Error::wrap("failed to read request body", data.error());
    req.body = RequestBody::fromString(std::move(*data));
  }
  // With the limit at 10, hops 0 to 9 may follow a redirect, and a redirect answering the eleventh
  // request is refused.
  for (int hop = 0;; ++hop) {
    auto target = parseUrl(req.url);
    if (!target) return target.error();
    // Dropped on each hop and put back only on an origin match, so a chain that leaves the origin
    // and returns carries the credential again.
    req.credential.reset();
    if (credential && target->origin() == credential->origin) req.credential = credential;

    auto res = transport_->send(req);
    if (!res) return res;
    auto location = res->headers.get("Location");
    if (!isRedirect(res->status) || !location || location->empty()) return res;

    if (hop == kMaxRedirects) return Error::make("redirect refused: stopped after 10 redirects");
    auto next = resolveReference(req.url, *location);
    if (!next) return Error::wrap("redirect refused: invalid Location", next.error());
    if (!isAbsoluteHttps(*next)) return Error::make("redirect refused: target is not https");
    // A 303 to a PUT becomes a GET without body, a 302 does so just for POST, and 307 or 308
    // repeat method and body.
    bool toGet = (res->status == 303 && req.method != "HEAD") ||
                 ((res->status == 301 || res->status == 302) && req.method == "POST");
    if (toGet) {
      req.method = "GET";
      req.body.reset();
      req.headers.remove("Content-Type");
      req.headers.remove("Content-Length");
    }
    req.url = std::move(*next);
  }
}

std::shared_ptr<HttpClient> newHttpClient(Duration timeout, Logger logger) {
  auto curl = std::make_shared<CurlTransport>();
  auto retry = std::make_shared<RetryTransport>(std::move(curl), RetryConfig{}, std::move(logger));
  return std::make_shared<HttpClient>(std::move(retry), timeout);
}

std::shared_ptr<HttpClient> newApiHttpClient(OutStream& errOut) {
  Logger logger = isDebugEnabled() ? debugLogger(errOut) : Logger{};
  return newHttpClient(parseTimeoutFromEnvWithDefault(std::chrono::seconds(30)), std::move(logger));
}

Duration longTransferTimeout() { return parseTimeoutFromEnvWithDefault(std::chrono::seconds(600)); }

std::shared_ptr<HttpClient> newDownloadHttpClientWithEnvTimeout() { return newHttpClient(longTransferTimeout()); }

Logger debugLogger(OutStream& errOut) {
  // The stream is captured by reference, so it must outlive the logger.
  return [&errOut](std::string_view line) {
    std::string text = "[api] ";
    text.append(line);
    text += '\n';
    errOut.write(text);
    errOut.flush();
  };
}

}  // namespace qv::api
