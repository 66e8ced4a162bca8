#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "omcore/platform/Error.h"

namespace omcore {

/// The outcome of one public operation, as the host's completion handlers receive it: `success`
/// with the operation's value, or `failure` with the error that stopped it, unchanged.
///
///     OMAPIService::fetchAppList(..., [](Result<AppList> result) {
///       if (auto apps = result.resolve()) show(*apps);
///       else if (result.error() == CommonError::networkError(NetworkError::noNetwork)) ...
///     });
///
/// The value is held by value and copied with the `Result`. `T` may itself be optional: then
/// `resolve()` on a `success` that holds nothing answers a present optional that holds nothing,
/// which differs from the empty answer of a `failure`.
template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T> && !std::is_void_v<T>, "Result holds a value");

 public:
  using Value = T;
  enum class Case { success, failure };

  /// The two cases are distinct types, so a `Result<Error>` still knows which one it holds.
  struct SuccessCase {
    T value;
  };
  struct FailureCase {
    Error error;
  };

  static Result success(T value) { return Result(SuccessCase{std::move(value)}); }
  static Result failure(Error error) { return Result(FailureCase{std::move(error)}); }

  Case kind() const noexcept { return error_ ? Case::failure : Case::success; }
  bool isSuccess() const noexcept { return !error_; }
  bool isFailure() const noexcept { return error_.has_value(); }

  /// The value of `success`, or nothing for `failure` (the error is dropped). On a named `Result`
  /// the answer refers to the value the `Result` holds, so `for (auto& a : r.resolve()->applications)`
  /// walks `r`'s own list; on a temporary it is a value of its own, never a reference into the
  /// temporary.
  const std::optional<T>& resolve() const& noexcept { return value_; }
  std::optional<T> resolve() && { return std::move(value_); }

  /// The value of `success`; a `failure` throws its `Error`. On a temporary the value is moved out
  /// and returned by value.
  const T& value() const& {
    if (error_) throw *error_;
    return *value_;
  }
  T value() && {
    if (error_) throw *error_;
    return std::move(*value_);
  }

  /// The error of `failure`, or nothing for `success`.
  const std::optional<Error>& error() const& noexcept { return error_; }
  std::optional<Error> error() && { return std::move(error_); }

  /// Calls `onSuccess(value)` or `onFailure(error)` and answers what it returns.
  template <class OnSuccess, class OnFailure>
  decltype(auto) match(OnSuccess&& onSuccess, OnFailure&& onFailure) const {
    if (!error_) return std::invoke(std::forward<OnSuccess>(onSuccess), *value_);
    return std::invoke(std::forward<OnFailure>(onFailure), *error_);
  }

  friend bool operator==(const Result& a, const Result& b)
    requires std::equality_comparable<T>
  {
    if (a.isSuccess() != b.isSuccess()) return false;
    if (a.isSuccess()) return *a.value_ == *b.value_;
    return *a.error_ == *b.error_;
  }

 private:
  explicit Result(SuccessCase success) : value_(std::in_place, std::move(success.value)) {}
  explicit Result(FailureCase failure) : error_(std::in_place, std::move(failure.error)) {}

  // Exactly one of the two is set. The value is kept as an optional so that `resolve()` can answer
  // a reference to it.
  std::optional<T> value_;
  std::optional<Error> error_;
};

/// The completion handler of an operation that answers a `Result<T>`.
template <class T>
using ResultCompletion = std::function<void(Result<T>)>;

}  // namespace omcore
