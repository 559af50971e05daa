/*
 * Provides the real Clock as one shared instance, created on the first call and reused after; zero
 * or negative sleeps return at once.
 */
#include "api/clock.h"

#include <thread>

namespace qv::api {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep(Duration d) override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
};

}  // namespace

std::shared_ptr<Clock> systemClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace qv::api
