#include "api/retry_transport.h"

#include <limits>

#include <fmt/format.h>

#include "api/duration.h"

namespace qv::api {

RetryTransport::RetryTransport(std::shared_ptr<Transport> base, RetryConfig cfg, Logger logger,
                               std::shared_ptr<Clock> clock)
    : base_(std::move(base)), cfg_(cfg), logger_(std::move(logger)), clock_(std::move(clock)) {}

void RetryTransport::log(const std::string& line) const {
  if (logger_) logger_(line);
}

Duration backoffWait(const RetryConfig& cfg, int i) {
  Duration wait = cfg.initialWait;
  for (int k = 0; k < i; ++k) {
    long double next = static_cast<long double>(wait.count()) * cfg.multiplier;
    if (next > static_cast<long double>(cfg.maxWait.count())) return cfg.maxWait;
    wait = Duration(static_cast<int64_t>(next));
  }
  return wait;
}

bool shouldRetryOnError(const Error& err) {
  std::string m = err.message();
  return m != "context canceled" && m != kDeadlineExceeded && !m.starts_with(kResponseReadFailed);
}

bool shouldRetryOnStatus(int status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

Duration handleRateLimit(const RetryConfig& cfg, const HttpResponse& resp) {
  std::string v = resp.headers.get("Retry-After").value_or("");
  if (v.empty()) return Duration(0);
  std::string_view s = v;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int64_t secs = 0;
  bool ok = !s.empty();
  for (char c : s) {
    if (c < '0' || c > '9' || secs > (std::numeric_limits<int64_t>::max() - 9) / 10) {
      ok = false;
      break;
    }
    secs = secs * 10 + (c - '0');
  }
  if (!ok || neg || secs < 1) return cfg.initialWait;
  auto maxSecs = std::chrono::duration_cast<std::chrono::seconds>(cfg.maxWait).count();
  if (secs >= maxSecs) return cfg.maxWait;
  return std::chrono::seconds(secs);
}

Result<HttpResponse> RetryTransport::send(const HttpRequest& original) {
  HttpRequest req = original;
  // A body that cannot be produced again is read once and replayed from memory.
  if (req.body && !req.body->repeatable) {
    auto data = readAll(*req.body);
    if (!data) return Error::wrap("failed to restore request body", data.error());
    req.body = RequestBody::fromString(std::move(*data));
  }
  // Once the body of an answer has reached the caller's sink, another attempt
  // would hand it the same bytes twice.
  auto sinkTouched = std::make_shared<bool>(false);
  if (original.sink) {
    ResponseSink inner = *original.sink;
    req.sink = ResponseSink{
        [inner, sinkTouched](int status) {
          *sinkTouched = true;
          return inner.open ? inner.open(status) : okStatus();
        },
        [inner](std::string_view chunk) { return inner.write ? inner.write(chunk) : okStatus(); }};
  }

  // Sleeping past the overall limit would only delay the inevitable failure.
  auto sleepWithin = [&](Duration wait) {
    if (req.deadline) wait = std::min(wait, std::max(Duration(0), Duration(*req.deadline - clock_->now())));
    clock_->sleep(wait);
  };

  // A write may take effect each time it arrives. It is sent again only when
  // it certainly did not arrive, or when the answer says it was not taken
  // (429, 503); any other failure ends the call at once.
  const bool once = isWriteMethod(req.method);

  const int maxRetries = std::max(0, cfg_.maxRetries);
  std::optional<Error> lastError;
  for (int i = 0; i <= maxRetries; ++i) {
    bool last = i == maxRetries;
    if (req.body) {
      auto reader = req.body->open();
      if (!reader) return Error::wrap("failed to restore request body", reader.error());
    }
    Result<HttpResponse> res = (req.deadline && clock_->now() >= *req.deadline)
                                   ? Result<HttpResponse>(Error::make(std::string(kDeadlineExceeded)))
                                   : base_->send(req);
    if (!res) {
      const Error& err = res.error();
      log(fmt::format("retry: attempt {} failed with error: {}", i + 1, err.message()));
      if (!shouldRetryOnError(err) || *sinkTouched || (once && !requestNotSent(err))) return err;
      lastError = err;
      if (last) break;
      Duration wait = backoffWait(cfg_, i);
      log(fmt::format("retry: waiting {} before retry {}", formatDuration(wait), i + 2));
      sleepWithin(wait);
      continue;
    }
    HttpResponse& resp = *res;
    if (!shouldRetryOnStatus(resp.status) || last) return res;
    if (once && resp.status != 429 && resp.status != 503) return res;
    if (resp.status == 429) {
      Duration wait = handleRateLimit(cfg_, resp);
      // A wait the time limit cannot hold: the rate limit is the answer.
      if (wait.count() > 0 && req.deadline && clock_->now() + wait >= *req.deadline) return res;
      if (wait.count() > 0) {
        log(fmt::format("retry: rate limited, waiting {} (Retry-After)", formatDuration(wait)));
        sleepWithin(wait);
        continue;
      }
    }
    Duration wait = backoffWait(cfg_, i);
    log(fmt::format("retry: server error {}, waiting {} before retry {}", resp.status, formatDuration(wait), i + 2));
    sleepWithin(wait);
  }
  return Error::wrap(fmt::format("request failed after {} retries", maxRetries), *lastError);
}

}  // namespace qv::api
