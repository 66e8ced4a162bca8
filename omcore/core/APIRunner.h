#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// A per-request service: built for one call (usually with its `Request`), it names the value one
/// run yields as `ResultType` and starts the request with `execute()`, which answers a promise of
/// that value. Services are value types or reference types held by `std::shared_ptr`; the runner
/// below takes either.
///
/// Internal to the library: services run through `loadAPI`, and the façades' operations
/// (`OMAPIService::loadAPI` and the rest) through it too.
template <class S>
concept APIServiceProtocol = requires(S& service) {
  typename S::ResultType;
  { service.execute() } -> std::same_as<Promise<typename S::ResultType>>;
};

namespace detail {

/// Calls the host's completion handler. An exception that escapes it is reported to the diagnostics and
/// goes no further: it must not turn a delivered success into a second, failed delivery.
template <class R>
void deliverResult(const ResultCompletion<R>& completion, Result<R> result) {
  if (!completion) return;
  try {
    completion(std::move(result));
  } catch (...) {
    exported::reportCurrentException("completion", "a completion handler threw an exception that nobody caught");
  }
}

/// Hands the outcome of `promise` to `completion` exactly once, on the promise library's default
/// queue (read as each handler is attached), never inside this call.
template <class R>
void deliverOutcome(const Promise<R>& promise, ResultCompletion<R> completion) {
  promise
      .map(Promises::defaultQueue(),
           [completion](const R& value) { deliverResult(completion, Result<R>::success(value)); })
      .catchError(Promises::defaultQueue(),
                  [completion](const Error& error) { deliverResult(completion, Result<R>::failure(error)); })
      .discardResult();
}

/// `service.execute()`, with a thrown exception turned into a rejected promise.
template <class S>
Promise<typename S::ResultType> executeService(S& service) {
  try {
    return service.execute();
  } catch (...) {
    return Promise<typename S::ResultType>::rejected(exported::errorFromCurrentException());
  }
}

}  // namespace detail

/// Runs one request service: calls its `execute()` and hands the outcome to `completion` as a
/// `Result` — `success` with the value the service's promise fulfils with, or `failure` with the
/// error it rejects with, unchanged. The completion runs exactly once (never, if the promise never
/// settles), on `Promises::defaultQueue()` as it is when this is called, and never inside this call,
/// even when the promise has already settled. An exception thrown by `execute()` becomes a
/// `failure`: no exception leaves this call.
///
/// The runner keeps nothing: the promise chain holds the completion until the promise settles, and
/// the service lives on only as far as its own `execute()` chain holds it.
template <APIServiceProtocol S>
void loadAPI(S api, ResultCompletion<typename S::ResultType> completion) {
  detail::deliverOutcome(detail::executeService(api), std::move(completion));
}

/// As above for a service held by `std::shared_ptr`; a null one fails with
/// `CommonError::requestError(RequestError::invalidRequest)`.
template <APIServiceProtocol S>
void loadAPI(std::shared_ptr<S> api, ResultCompletion<typename S::ResultType> completion) {
  using R = typename S::ResultType;
  if (!api) {
    detail::deliverOutcome(Promise<R>::rejected(CommonError::requestError(RequestError::invalidRequest)),
                           std::move(completion));
    return;
  }
  detail::deliverOutcome(detail::executeService(*api), std::move(completion));
}

}  // namespace omcore
