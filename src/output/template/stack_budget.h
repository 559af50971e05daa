#pragma once
// How much of the thread's stack nesting may use from where it starts, so
// deeply nested templates fail with an error instead of overflowing.
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qv::tmpl {

class StackBudget {
 public:
  StackBudget() : start_(here()), budget_(allowance()) {}

  bool exhausted() const {
    uintptr_t now = here();
    size_t used = now < start_ ? start_ - now : now - start_;
    return used > budget_;
  }

 private:
  uintptr_t start_;
  size_t budget_;

  // The frame rather than a local: sanitizers may keep locals elsewhere.
  [[gnu::always_inline]] static uintptr_t here() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  }

  // Half the stack limit, at most 64 MiB.
  static size_t allowance() {
    constexpr size_t kMiB = size_t{1} << 20;
    rlimit lim{};
    size_t stack = 8 * kMiB;
    if (getrlimit(RLIMIT_STACK, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) stack = static_cast<size_t>(lim.rlim_cur);
    return std::min(stack / 2, 64 * kMiB);
  }
};

}  // namespace qv::tmpl
