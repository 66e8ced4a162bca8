#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "omcore/platform/Error.h"

namespace omcore::testing {

/// The `Error` that `body()` throws, or nothing when it returns.
template <class F>
std::optional<Error> thrownError(F&& body) {
  try {
    std::forward<F>(body)();
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}

/// Whether `f()` throws an `Error` carrying a value of type `E`, for one-line checks of what a call
/// raises (library code throws only `Error`, so `EXPECT_THROW(..., E)` cannot say it):
///
///     EXPECT_TRUE(throwsErrorOf<XMLParseError>([&] { (void)XMLNode::node(Data{}); }));
///
/// The failure message says what happened instead: no exception, an `Error` of another type (with
/// its description), or an exception that is not an `Error`.
template <class E, class F>
::testing::AssertionResult throwsErrorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const Error& error) {
    if (error.is<E>()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "threw an Error of type " << error.typeName() << ": "
                                         << error.description();
  } catch (const std::exception& exception) {
    return ::testing::AssertionFailure() << "threw an exception that is not an Error: " << exception.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "threw something that is not an Error";
  }
  return ::testing::AssertionFailure() << "threw nothing";
}

}  // namespace omcore::testing
