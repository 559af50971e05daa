#pragma once
// One network attempt through libcurl. libcurl is loaded with dlopen when the
// first request is sent, so commands without network access never pay for it.
// One easy handle serves every request of the transport, keeping its
// connections (and TLS sessions) alive between requests.
#include <memory>

#include "api/http.h"

namespace qv::api {

struct CurlSettings {
  Duration connectTimeout = std::chrono::seconds(30);
  Duration keepAlive = std::chrono::seconds(30);
  long maxIdleConnections = 100;
  Duration idleConnectionTimeout = std::chrono::seconds(90);
  // libcurl has no separate limits for these two; they are watched from its
  // progress callback, which runs at least about once a second.
  Duration tlsHandshakeTimeout = std::chrono::seconds(10);
  Duration responseHeaderTimeout = std::chrono::seconds(10);
  Duration expectContinueTimeout = std::chrono::seconds(1);
  // Largest answer body held in memory; see kMaxResponseBody.
  uint64_t maxBodySize = kMaxResponseBody;
};

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(CurlSettings settings = {});
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  // Does not follow redirects; only https is spoken.
  Result<HttpResponse> send(const HttpRequest& req) override;

 private:
  CurlSettings settings_;
  void* easy_ = nullptr;
};

}  // namespace qv::api
