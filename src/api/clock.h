#pragma once
// Time source for the HTTP layer. Retry waits and request deadlines go through
// it so tests can run back-off schedules without sleeping.
#include <chrono>
#include <memory>

namespace qv::api {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(Duration d) = 0;
};

// The monotonic system clock with real sleeps.
std::shared_ptr<Clock> systemClock();

}  // namespace qv::api
