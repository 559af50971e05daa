#pragma once
// Repeats requests that failed for a passing reason (network errors, rate
// limits, server errors) with exponential back-off and Retry-After.
#include <memory>

#include "api/http.h"

namespace qv::api {

struct RetryConfig {
  int maxRetries = 3;  // repetitions after the first attempt
  Duration initialWait = std::chrono::seconds(1);
  Duration maxWait = std::chrono::seconds(30);
  double multiplier = 2.0;
};

class RetryTransport final : public Transport {
 public:
  RetryTransport(std::shared_ptr<Transport> base, RetryConfig cfg = {}, Logger logger = {},
                 std::shared_ptr<Clock> clock = systemClock());
  Result<HttpResponse> send(const HttpRequest& req) override;

 private:
  void log(const std::string& line) const;
  std::shared_ptr<Transport> base_;
  RetryConfig cfg_;
  Logger logger_;
  std::shared_ptr<Clock> clock_;
};

// The wait before the repetition that follows attempt index i (0-based).
Duration backoffWait(const RetryConfig& cfg, int i);
// False for a cancelled request or an exhausted overall limit; true otherwise.
bool shouldRetryOnError(const Error& err);
bool shouldRetryOnStatus(int status);
// The wait a 429 answer asks for through Retry-After, or zero without one.
Duration handleRateLimit(const RetryConfig& cfg, const HttpResponse& resp);

}  // namespace qv::api
