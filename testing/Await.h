#pragma once

// Waiting for what an asynchronous operation delivers, with a deadline so that a failing test
// cannot hang: a promise's outcome (`settle`), its value or error (`await`, `awaitError`), and the
// one call of a completion handler (`deliver`). Also what a synchronous call threw (`thrownError`).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "omcore/core/Result.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/internal/HostCalls.h"
#include "testing/SanitizerSlowdown.h"

namespace omcore::testing {

/// How long any test waits for something asynchronous before it fails (longer in sanitizer builds).
inline constexpr std::chrono::seconds kSettleTimeout{10 * kSanitizerSlowdown};
inline constexpr std::chrono::seconds promiseDeadline = kSettleTimeout;

/// Waits until no pool thread is inside a host call (at most `kSettleTimeout`); false when one
/// still is. A test that lowers the pool's ceiling counts the host calls it makes itself, and the
/// blocks of a test before it may still be on their way out of theirs after telling that test
/// they were done.
inline bool noHostCallsHeld() {
  const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
  while (detail::hostCallsHeld() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// The outcome of `promise`; one still pending after the timeout fails the test.
template <class T>
Result<T> settle(const Promise<T>& promise) {
  try {
    auto value = promise.wait(kSettleTimeout);
    if (!value) {
      ADD_FAILURE() << "the promise did not settle in time";
      return Result<T>::failure(GenericError{"did not settle"});
    }
    return Result<T>::success(std::move(*value));
  } catch (const Error& error) {
    return Result<T>::failure(error);
  }
}

/// How long a test waits for a promise that does heavy work (a page of thousands of elements, say)
/// rather than merely settle: a loaded machine may take several times its usual seconds.
inline constexpr std::chrono::seconds kWorkTimeout{60 * kSanitizerSlowdown};

/// The value of `promise`; throws its `Error` when it rejects, and fails the test (by throwing)
/// when it has not settled within `deadline`.
template <class T>
T await(const Promise<T>& promise, std::chrono::seconds deadline = promiseDeadline) {
  const std::string pending = "promise still pending after " + std::to_string(deadline.count()) + " s";
  if constexpr (std::is_void_v<T>) {
    if (!promise.wait(deadline)) throw std::runtime_error(pending);
  } else {
    auto value = promise.wait(deadline);
    if (!value) throw std::runtime_error(pending);
    return std::move(*value);
  }
}

/// The rejection of `promise`; fails the test when it fulfils or does not settle in time.
template <class T>
std::optional<Error> awaitError(const Promise<T>& promise) {
  try {
    await(promise);
  } catch (const Error& error) {
    return error;
  } catch (const std::exception& exception) {
    ADD_FAILURE() << exception.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "the promise fulfilled";
  return std::nullopt;
}

/// What a completion handler was called with, and where.
template <class T>
struct Delivery {
  Result<T> result;
  /// It ran on `Promises::defaultQueue()`.
  bool onDefaultQueue = false;
  /// It ran on the thread that started the call, before the call returned or after: the default
  /// queue has threads of its own, so that means the handler was called inline.
  bool inline_ = false;
};

/// Runs `call`, handing it a completion handler, and waits for the handler's first call; the
/// handler must not have been called more than once by then. No call in time fails the test.
template <class T, class Call>
Delivery<T> deliver(Call call) {
  struct Shared {
    std::promise<Delivery<T>> delivered;
    std::atomic<int> calls{0};
  };
  auto shared = std::make_shared<Shared>();
  const auto caller = std::this_thread::get_id();
  call([shared, caller](Result<T> result) {
    if (++shared->calls > 1) return;
    shared->delivered.set_value(
        {std::move(result), Promises::defaultQueue().isCurrent(), std::this_thread::get_id() == caller});
  });
  auto future = shared->delivered.get_future();
  if (future.wait_for(kSettleTimeout) != std::future_status::ready) {
    ADD_FAILURE() << "no completion";
    return {Result<T>::failure(GenericError{"no completion"})};
  }
  auto delivery = future.get();
  EXPECT_EQ(shared->calls.load(), 1) << "the completion handler was called more than once";
  return delivery;
}

/// The error `f` throws, as the library reports it; nothing when it returns.
inline std::optional<Error> thrownError(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    return exported::errorFromCurrentException();
  }
  return std::nullopt;
}

inline std::string describe(const std::optional<Error>& error) { return error ? error->description() : "no error"; }

}  // namespace omcore::testing
