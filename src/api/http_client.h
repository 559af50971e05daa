#pragma once
// The HTTP client the API layer sends through: a transport (normally retries
// over curl), an overall time limit per request covering every attempt and
// wait, and redirect handling that only ever moves to https.
#include <memory>

#include "api/http.h"
#include "api/retry_transport.h"

namespace qv {
class OutStream;
}

namespace qv::api {

inline constexpr int kMaxRedirects = 10;

class HttpClient {
 public:
  HttpClient(std::shared_ptr<Transport> transport, Duration timeout, std::shared_ptr<Clock> clock = systemClock());

  // Sends `req`, following up to ten redirects. The credential travels only to
  // its own origin; a redirect to anything but https is refused.
  Result<HttpResponse> send(HttpRequest req);

  Duration timeout() const { return timeout_; }
  Clock& clock() { return *clock_; }

 private:
  std::shared_ptr<Transport> transport_;
  Duration timeout_;
  std::shared_ptr<Clock> clock_;
};

// Retries with the default policy over one curl handle.
std::shared_ptr<HttpClient> newHttpClient(Duration timeout, Logger logger = {});
// The client of API commands: QV_TIMEOUT or 30 seconds, and the debug logger
// writing to `errOut` when QV_DEBUG or QV_API_DEBUG is set.
std::shared_ptr<HttpClient> newApiHttpClient(OutStream& errOut);
// The client for large transfers: QV_TIMEOUT or 600 seconds, no logger.
std::shared_ptr<HttpClient> newDownloadHttpClientWithEnvTimeout();
// The overall limit of downloads and uploads: QV_TIMEOUT or 600 seconds.
Duration longTransferTimeout();

// Writes "[api] <line>\n" to `errOut`.
Logger debugLogger(OutStream& errOut);

}  // namespace qv::api
