#pragma once
// A scripted transport for tests: answers queued per method and path are
// handed out in order, and every request is recorded.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/http.h"
#include "core/json_text.h"

namespace qv::testkit {

struct RecordedRequest {
  std::string method;
  std::string url;
  std::string path;   // without the query
  std::string query;  // without "?"
  api::HttpHeaders headers;
  std::string body;
  std::optional<std::string> authorization;  // what would be sent as Authorization
  std::optional<api::Duration> timeout;
};

class FakeTransport final : public api::Transport {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Queues an answer for `method` and `path` ("/api/v5/user"). A path written
  // with "?" must match the query as well.
  FakeTransport& respond(std::string method, std::string path, int status, std::string body = {},
                         Headers headers = {});
  FakeTransport& respondJson(std::string method, std::string path, int status, const Json& body);
  // Queues a transport error after which the request may have reached the service.
  FakeTransport& fail(std::string method, std::string path, std::string error);
  // Queues a 200 answer whose body breaks off: a sink gets `partialBody`,
  // then the transfer fails with `error`.
  FakeTransport& cutAfter(std::string method, std::string path, std::string partialBody, std::string error);
  // Queues a failure before any byte of the request left (see notSentError).
  FakeTransport& failBeforeSending(std::string method, std::string path, std::string error);
  // Called at the start of every send (to move a fake clock, for instance).
  void onSend(std::function<void(const api::HttpRequest&)> hook) { hook_ = std::move(hook); }

  Result<api::HttpResponse> send(const api::HttpRequest& req) override;

  const std::vector<RecordedRequest>& requests() const { return requests_; }
  // Answers queued and never asked for.
  size_t pending() const;

 private:
  struct Answer {
    int status = 0;
    std::string body;
    Headers headers;
    std::optional<std::string> error;
    bool notSent = false;
  };
  std::map<std::string, std::deque<Answer>> queue_;
  std::vector<RecordedRequest> requests_;
  std::function<void(const api::HttpRequest&)> hook_;
};

// A clock that only moves when slept on or advanced.
class FakeClock final : public api::Clock {
 public:
  api::TimePoint now() override { return base_ + elapsed_; }
  void sleep(api::Duration d) override {
    sleeps_.push_back(d);
    elapsed_ += d;
  }
  void advance(api::Duration d) { elapsed_ += d; }
  const std::vector<api::Duration>& sleeps() const { return sleeps_; }
  api::Duration elapsed() const { return elapsed_; }

 private:
  api::TimePoint base_ = api::TimePoint() + std::chrono::hours(1);
  api::Duration elapsed_{0};
  std::vector<api::Duration> sleeps_;
};

}  // namespace qv::testkit
