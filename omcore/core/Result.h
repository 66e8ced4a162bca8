#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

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

  Case kind() const noexcept { return static_cast<Case>(storage_.index()); }
  bool isSuccess() const noexcept { return storage_.index() == 0; }
  bool isFailure() const noexcept { return storage_.index() == 1; }

  /// The value of `success`, or nothing for `failure` (the error is dropped).
  std::optional<T> resolve() const& {
    if (const auto* success = std::get_if<SuccessCase>(&storage_)) return success->value;
    return std::nullopt;
  }
  std::optional<T> resolve() && {
    if (auto* success = std::get_if<SuccessCase>(&storage_)) return std::move(success->value);
    return std::nullopt;
  }

  /// The value of `success`; a `failure` throws its `Error`.
  const T& value() const& {
    if (const auto* failure = std::get_if<FailureCase>(&storage_)) throw failure->error;
    return std::get<SuccessCase>(storage_).value;
  }
  T&& value() && {
    if (const auto* failure = std::get_if<FailureCase>(&storage_)) throw failure->error;
    return std::move(std::get<SuccessCase>(storage_).value);
  }

  /// The error of `failure`, or nothing for `success`.
  std::optional<Error> error() const {
    if (const auto* failure = std::get_if<FailureCase>(&storage_)) return failure->error;
    return std::nullopt;
  }

  /// Calls `onSuccess(value)` or `onFailure(error)` and answers what it returns.
  template <class OnSuccess, class OnFailure>
  decltype(auto) match(OnSuccess&& onSuccess, OnFailure&& onFailure) const {
    if (const auto* success = std::get_if<SuccessCase>(&storage_)) {
      return std::invoke(std::forward<OnSuccess>(onSuccess), success->value);
    }
    return std::invoke(std::forward<OnFailure>(onFailure), std::get<FailureCase>(storage_).error);
  }

  friend bool operator==(const Result& a, const Result& b)
    requires std::equality_comparable<T>
  {
    if (a.storage_.index() != b.storage_.index()) return false;
    if (a.isSuccess()) return std::get<SuccessCase>(a.storage_).value == std::get<SuccessCase>(b.storage_).value;
    return std::get<FailureCase>(a.storage_).error == std::get<FailureCase>(b.storage_).error;
  }

 private:
  explicit Result(SuccessCase success) : storage_(std::in_place_index<0>, std::move(success)) {}
  explicit Result(FailureCase failure) : storage_(std::in_place_index<1>, std::move(failure)) {}

  std::variant<SuccessCase, FailureCase> storage_;
};

/// The completion handler of an operation that answers a `Result<T>`.
template <class T>
using ResultCompletion = std::function<void(Result<T>)>;

}  // namespace omcore
