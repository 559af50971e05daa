/*
 * Holds either an outcome or an Error, and callers test ok() before touching either side. The
 * accessors check that only with assert. In a build with NDEBUG, std::get on the wrong variant
 * side throws, while error() on a successful Result<void> dereferences an empty optional.
 */
#pragma once
// Result<T>: a value or an Error. Result<void> is success or an Error.
#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "core/error.h"

namespace qv {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  // Moves the value out of an expiring Result, which a move-only T such as ScopedTempDir needs:
  // `std::move(r).value()`.
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(!ok()); return *err_; }
  const Error* errorOrNull() const { return err_ ? &*err_ : nullptr; }

 private:
  // Empty means success, so the default constructor and okStatus() both yield it.
  std::optional<Error> err_;
};

using Status = Result<void>;

inline Status okStatus() { return {}; }

}  // namespace qv
